# Settings every target of the project shares: warnings, sanitizers,
# ccache, precompiled Qt headers, and small helpers to declare targets.

find_program(VYLA_CCACHE ccache)
if(VYLA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VYLA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VYLA_CCACHE})
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_AUTOMOC OFF)

add_compile_options(-Wall -Wextra)
if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled headers: one set for headless code, one for widget code.
set(VYLA_PCH_CORE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QStringList>
    <QtCore/QObject> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <vector> <string> <memory>
    <stdexcept> <cstdint>)
set(VYLA_PCH_WIDGETS ${VYLA_PCH_CORE} <QtWidgets/QWidget> <QtWidgets/QApplication>)

# vyla_target_defaults(target [WIDGETS] [NOPCH])
function(vyla_target_defaults target)
  cmake_parse_arguments(A "WIDGETS;NOPCH;AUTOMOC" "" "" ${ARGN})
  if(A_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(NOT A_NOPCH)
    if(A_WIDGETS)
      target_precompile_headers(${target} PRIVATE ${VYLA_PCH_WIDGETS})
    else()
      target_precompile_headers(${target} PRIVATE ${VYLA_PCH_CORE})
    endif()
  endif()
endfunction()

# vyla_library(name [WIDGETS] [AUTOMOC] [NOPCH] SOURCES ... [DEPS ...])
# A static library whose headers are included by their path from the top
# folder ("foundation/Settings.h").
function(vyla_library name)
  cmake_parse_arguments(A "WIDGETS;NOPCH;AUTOMOC" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  set(flags)
  if(A_WIDGETS)
    list(APPEND flags WIDGETS)
  endif()
  if(A_NOPCH)
    list(APPEND flags NOPCH)
  endif()
  if(A_AUTOMOC)
    list(APPEND flags AUTOMOC)
  endif()
  vyla_target_defaults(${name} ${flags})
endfunction()

# vyla_test(name LABEL label [WIDGETS] [AUTOMOC] SOURCES ... [DEPS ...])
# One GoogleTest executable per test folder, registered with ctest under the
# folder's label. The shared test main points XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR at temporary folders and runs Qt offscreen.
function(vyla_test name)
  cmake_parse_arguments(A "WIDGETS;AUTOMOC" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  if(A_WIDGETS)
    target_link_libraries(${name} PRIVATE vyla_test_main_gui ${A_DEPS})
    vyla_target_defaults(${name} WIDGETS)
  else()
    target_link_libraries(${name} PRIVATE vyla_test_main_core ${A_DEPS})
    vyla_target_defaults(${name})
  endif()
  if(A_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VYLA_PROGRAM_DIR=${VYLA_BIN_DIR}")
endfunction()
