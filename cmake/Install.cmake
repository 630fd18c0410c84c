# A system-wide install: "cmake --install build" (with --prefix, or DESTDIR
# for a package). The programs keep the folder layout they run from in the
# build, beside their data, under <prefix>/lib/panelsmith; <prefix>/bin gets
# a "panelsmith" command. The launcher, the project file type, the icons and
# the thumbnailer go where every user's desktop finds them before anyone has
# started the program (which registers the same entries per user).
# The program folder's place below the prefix, VYLA_INSTALL_PROGRAM_DIR, is
# set in the top CMakeLists.txt.

foreach(program VylaLoader VylaStudio VylaVersion VylaClassLinker VyiPreview)
  if(TARGET ${program})
    install(PROGRAMS ${VYLA_BIN_DIR}/${program} DESTINATION ${VYLA_INSTALL_PROGRAM_DIR})
  endif()
endforeach()
# The plug-ins, the class library and the data beside the programs.
foreach(folder Config Data Documentation JavaLib SimDLLs USB_Driver)
  install(DIRECTORY ${VYLA_BIN_DIR}/${folder} DESTINATION ${VYLA_INSTALL_PROGRAM_DIR} USE_SOURCE_PERMISSIONS)
endforeach()

# The project file type (written at build time from the declaration the
# program registers for a user, mainwindow/filepage/ProjectFileType.cpp) and
# the icons at their sizes.
install(FILES ${VYLA_MIME_PACKAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/desktop_icons/panelsmith-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME panelsmith.png)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/desktop_icons/application-x-vyla-flash-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/mimetypes RENAME application-x-vyla-flash.png)
endforeach()

# Written when installing, so that they name the prefix installed to (also
# one given to "cmake --install --prefix"). The launcher's file name is the
# program's desktop id, so that a user's own entry replaces it; its text is
# the one the program writes for a user.
install(CODE "set(VYLA_INSTALL_PROGRAM_DIR \"${VYLA_INSTALL_PROGRAM_DIR}\")
set(VYLA_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(VYLA_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(VYLA_DESKTOP_FILES \"$<TARGET_FILE:VylaDesktopFiles>\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(loader "${CMAKE_INSTALL_PREFIX}/${VYLA_INSTALL_PROGRAM_DIR}/VylaLoader")
  set(entry "${root}/${VYLA_INSTALL_DATADIR}/applications/Panelsmith.Unique.Id.desktop")
  message(STATUS "Installing: ${entry}")
  execute_process(COMMAND "${VYLA_DESKTOP_FILES}" --launcher "${loader}" "${entry}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The launcher ${entry} could not be written")
  endif()
  set(command "${root}/${VYLA_INSTALL_BINDIR}/panelsmith")
  message(STATUS "Installing: ${command}")
  file(MAKE_DIRECTORY "${root}/${VYLA_INSTALL_BINDIR}")
  file(REMOVE "${command}")
  file(CREATE_LINK "../${VYLA_INSTALL_PROGRAM_DIR}/VylaLoader" "${command}" SYMBOLIC)
  # Into a live prefix the desktop's caches are brought up to date at once;
  # a package (DESTDIR) leaves that to the package manager's triggers.
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    find_program(update_icons gtk-update-icon-cache)
    if(update_mime)
      execute_process(COMMAND "${update_mime}" "${root}/${VYLA_INSTALL_DATADIR}/mime")
    endif()
    if(update_desktop)
      execute_process(COMMAND "${update_desktop}" "${root}/${VYLA_INSTALL_DATADIR}/applications")
    endif()
    if(update_icons)
      execute_process(COMMAND "${update_icons}" -q -t "${root}/${VYLA_INSTALL_DATADIR}/icons/hicolor")
    endif()
  endif()
]])
