# Settings every target of the project shares: warnings, sanitizers,
# ccache, precompiled Qt headers, and small helpers to declare targets.

find_program(VYLA_CCACHE ccache)
if(VYLA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VYLA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VYLA_CCACHE})
endif()

# Everything is compiled position-independent with the same flags, so that
# one precompiled header serves libraries, plug-ins and executables alike.
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
set(CMAKE_AUTOMOC OFF)

add_compile_options(-Wall -Wextra -fPIC)
if(SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Precompiled headers: one set for headless code, one for widget code.
set(VYLA_PCH_CORE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QStringList>
    <QtCore/QObject> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <vector> <string> <memory>
    <stdexcept> <cstdint>)
set(VYLA_PCH_WIDGETS ${VYLA_PCH_CORE} <QtWidgets/QWidget> <QtWidgets/QApplication>)

# The two precompiled headers are built once, by two small targets, and
# every other target reuses them: a header of its own per target would cost
# a compile and some 150 MB of disk each.
function(vyla_pch_target name)
  if(TARGET ${name})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/generated/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// The translation unit that builds the shared precompiled header.\n")
  endif()
  add_library(${name} STATIC ${src})
  if(name STREQUAL "vyla_pch_widgets")
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
    target_precompile_headers(${name} PRIVATE ${VYLA_PCH_WIDGETS})
  else()
    target_link_libraries(${name} PUBLIC Qt6::Core)
    target_precompile_headers(${name} PRIVATE ${VYLA_PCH_CORE})
  endif()
endfunction()

# vyla_target_defaults(target [WIDGETS] [NOPCH])
function(vyla_target_defaults target)
  cmake_parse_arguments(A "WIDGETS;NOPCH;AUTOMOC" "" "" ${ARGN})
  if(A_AUTOMOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(NOT A_NOPCH)
    if(A_WIDGETS)
      vyla_pch_target(vyla_pch_widgets)
      target_precompile_headers(${target} REUSE_FROM vyla_pch_widgets)
    else()
      vyla_pch_target(vyla_pch_core)
      target_precompile_headers(${target} REUSE_FROM vyla_pch_core)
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

# vyla_test(name LABEL label [WIDGETS] [AUTOMOC] [FAST] [TIMEOUT s]
#           [SHARDS n] SOURCES ... [DEPS ...])
# One GoogleTest executable per test folder, registered with ctest under the
# folder's label. The shared test main points XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR at temporary folders and runs Qt offscreen. A long
# executable is registered as n ctest entries (name.1 ... name.n), each
# running every n-th test (GoogleTest's sharding), so that ctest spreads it
# over the cores and no entry runs for minutes. FAST adds the label "fast":
# an executable that needs no simulator, VM, compiler or network and runs in
# a second or two, so that `ctest -L fast` is the inner loop's check.
function(vyla_test name)
  cmake_parse_arguments(A "WIDGETS;AUTOMOC;FAST" "LABEL;TIMEOUT;SHARDS" "SOURCES;DEPS" ${ARGN})
  vyla_tests_check_program_folder()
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
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  math(EXPR last "${A_SHARDS} - 1")
  foreach(shard RANGE 0 ${last})
    set(entry ${name})
    set(env "QT_QPA_PLATFORM=offscreen;VYLA_PROGRAM_DIR=${VYLA_BIN_DIR}")
    if(A_SHARDS GREATER 1)
      math(EXPR number "${shard} + 1")
      set(entry ${name}.${number})
      list(APPEND env "GTEST_TOTAL_SHARDS=${A_SHARDS}" "GTEST_SHARD_INDEX=${shard}")
    endif()
    set(labels ${A_LABEL})
    if(A_FAST)
      list(APPEND labels fast)
    endif()
    add_test(NAME ${entry} COMMAND ${name})
    set_tests_properties(${entry} PROPERTIES LABELS "${labels}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
    vyla_sanitized_test(${entry})
  endforeach()
endfunction()

# Every test entry of the calling folder requires the fixture
# "vyla_program_folder" (tests/CMakeLists.txt), which records the program
# folder before the run and fails afterwards when a test changed it. Called
# once or more per folder (vyla_test() calls it); the entries are marked when
# the folder's CMakeLists.txt ends, so those it adds with add_test() after
# the call are marked too.
function(vyla_tests_check_program_folder)
  get_directory_property(scheduled VYLA_PROGRAM_FOLDER_MARKED)
  if(scheduled)
    return()
  endif()
  set_directory_properties(PROPERTIES VYLA_PROGRAM_FOLDER_MARKED ON)
  cmake_language(DEFER CALL vyla_mark_program_folder_tests)
endfunction()

function(vyla_mark_program_folder_tests)
  get_directory_property(entries TESTS)
  foreach(entry IN LISTS entries)
    set_property(TEST ${entry} APPEND PROPERTY FIXTURES_REQUIRED vyla_program_folder)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VYLA_PROGRAM_FOLDER_TESTS ${entries})
endfunction()

# Under the sanitizers a test runs several times slower, and the leak check
# must not count what system libraries keep for the life of the process.
function(vyla_sanitized_test name)
  if(NOT SANITIZE)
    return()
  endif()
  get_test_property(${name} TIMEOUT timeout)
  if(timeout)
    math(EXPR timeout "${timeout} * 4")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endfunction()

# The version record every executable carries: an ELF section
# ".vyla_version" holding a magic text, the four version numbers and the
# copyright text (read by foundation/FileVersion.h).
#   bytes 0-7   "VYLAVER1"
#   bytes 8-15  major, minor, release, build (16-bit little-endian each)
#   bytes 16-17 length of the copyright text (16-bit little-endian)
#   bytes 18-   the copyright text, UTF-8, at most 238 bytes
function(vyla_version_record_source target version copyright out_var)
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    list(LENGTH parts count)
  endwhile()
  set(numbers "")
  foreach(i RANGE 0 3)
    list(GET parts ${i} n)
    math(EXPR lo "${n} % 256")
    math(EXPR hi "(${n} / 256) % 256")
    string(APPEND numbers "${lo}, ${hi}, ")
  endforeach()
  string(HEX "${copyright}" hex)
  string(LENGTH "${hex}" hexlen)
  math(EXPR len "${hexlen} / 2")
  if(len GREATER 238)
    set(len 238)
    math(EXPR hexlen "238 * 2")
    string(SUBSTRING "${hex}" 0 ${hexlen} hex)
  endif()
  math(EXPR lenlo "${len} % 256")
  math(EXPR lenhi "${len} / 256")
  set(VYLA_RECORD_NUMBERS "${numbers}${lenlo}, ${lenhi},")
  string(REGEX REPLACE "(..)" "0x\\1, " VYLA_RECORD_COPYRIGHT "${hex}")
  set(out ${PROJECT_BINARY_DIR}/generated/version_records/${target}.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionRecord.c.in ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

# vyla_executable(name [WIDGETS] [AUTOMOC] [NOPCH] [VERSION a.b.c.d]
#                 [COPYRIGHT text] [OUTPUT_DIRECTORY dir] SOURCES ... [DEPS ...])
# A program of the system. It lands in the program folder (build/bin) and
# carries the version record, by default the product's version and copyright.
function(vyla_executable name)
  cmake_parse_arguments(A "WIDGETS;NOPCH;AUTOMOC" "VERSION;COPYRIGHT;OUTPUT_DIRECTORY" "SOURCES;DEPS" ${ARGN})
  if(NOT A_VERSION)
    set(A_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT DEFINED A_COPYRIGHT)
    set(A_COPYRIGHT "${VYLA_COPYRIGHT}")
  endif()
  vyla_version_record_source(${name} "${A_VERSION}" "${A_COPYRIGHT}" record)
  add_executable(${name} ${A_SOURCES} ${record})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(A_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY})
  endif()
  set(flags)
  foreach(f WIDGETS NOPCH AUTOMOC)
    if(A_${f})
      list(APPEND flags ${f})
    endif()
  endforeach()
  vyla_target_defaults(${name} ${flags})
endfunction()
