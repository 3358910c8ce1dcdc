# Install rules: the program, the supplied files it fills a game directory
# with, the manual page, the desktop entry and its icon, and the documents.
# The Debian package (Package.cmake) and the uninstall script are made from
# the same rules. Each installed file has one install() line here, and its
# place in the lists of tests/install/test_install.py.
include(GNUInstallDirs)

# The supplied files lie apart from the player's: with the prefix ~/.local,
# share/zephorandum is also the default game directory, and installing again
# (an update) must leave the words drawn and the table as they are.
set(ZEPH_PACKAGE_DATA_DIR "${CMAKE_INSTALL_DATADIR}/zephorandum")
set(ZEPH_SUPPLIED_INSTALL_DIR "${ZEPH_PACKAGE_DATA_DIR}/supplied")
# The page the game server serves, and each of its sessions' program, which
# is no command of its own.
set(ZEPH_SITE_INSTALL_DIR "${ZEPH_PACKAGE_DATA_DIR}/site")
set(ZEPH_SESSION_INSTALL_DIR "${CMAKE_INSTALL_LIBEXECDIR}/zephorandum")
set(ZEPH_DOC_DIR "${CMAKE_INSTALL_DOCDIR}")

# The installed binary finds the supplied files from where it lies, so the
# tree works under any prefix and moved elsewhere.
if(IS_ABSOLUTE "${ZEPH_SUPPLIED_INSTALL_DIR}")
  set(ZEPH_DATA_FROM_BINDIR "${ZEPH_SUPPLIED_INSTALL_DIR}")
else()
  file(RELATIVE_PATH ZEPH_DATA_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
    "${CMAKE_INSTALL_PREFIX}/${ZEPH_SUPPLIED_INSTALL_DIR}")
endif()

# The latest entry of the changelog names the version and the maintainer;
# the version must be the project's.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/changelog ZEPH_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT ZEPH_CHANGELOG_HEAD MATCHES "^zephorandum \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/changelog: the latest entry is not for version ${PROJECT_VERSION}: ${ZEPH_CHANGELOG_HEAD}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/changelog ZEPH_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT ZEPH_CHANGELOG_TRAILER MATCHES "^ -- ([^<]+ <[^>]+>)  ")
  message(FATAL_ERROR "dist/changelog: no maintainer in the latest entry's trailer")
endif()
set(ZEPH_MAINTAINER "${CMAKE_MATCH_1}")

# An install for one user (the prefix ~/.local, or $XDG_DATA_HOME's parent)
# makes share/zephorandum, the user's default game directory: private, as
# the game itself makes it. A directory already there keeps its mode, and a
# staged install (DESTDIR) is nobody's game directory.
string(CONFIGURE [[
  set(zeph_data "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@")
  if("$ENV{XDG_DATA_HOME}" MATCHES "^/")
    set(zeph_user_data "$ENV{XDG_DATA_HOME}")
  elseif("$ENV{HOME}" MATCHES "^/")
    set(zeph_user_data "$ENV{HOME}/.local/share")
  else()
    set(zeph_user_data "")
  endif()
  cmake_path(SET zeph_data NORMALIZE "${zeph_data}/")
  cmake_path(SET zeph_user_data NORMALIZE "${zeph_user_data}/")
  if("$ENV{DESTDIR}" STREQUAL "" AND NOT zeph_user_data STREQUAL "/" AND zeph_data STREQUAL zeph_user_data
     AND NOT EXISTS "${zeph_data}zephorandum")
    file(MAKE_DIRECTORY "${zeph_data}zephorandum")
    file(CHMOD "${zeph_data}zephorandum" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
]] ZEPH_PRIVATE_DATA_DIR_CODE @ONLY)
install(CODE "${ZEPH_PRIVATE_DATA_DIR_CODE}")

# A program and where it goes. A stripped install (the package's) also drops
# the compiler's notes (.comment), as Debian's packages do.
function(zeph_install_program target destination)
  install(TARGETS ${target} RUNTIME DESTINATION "${destination}")
  if(CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endif()
endfunction()

if(TARGET zephorandum)
  target_compile_definitions(zephorandum PRIVATE ZEPH_DATA_FROM_BINDIR="${ZEPH_DATA_FROM_BINDIR}")
  zeph_install_program(zephorandum "${CMAKE_INSTALL_BINDIR}")
endif()

list(TRANSFORM ZEPH_SUPPLIED_FILES PREPEND data/ OUTPUT_VARIABLE ZEPH_SUPPLIED_SOURCES)
install(FILES ${ZEPH_SUPPLIED_SOURCES} DESTINATION "${ZEPH_SUPPLIED_INSTALL_DIR}")

# The manual page carries the version; it and the changelog are installed
# compressed, without a time stamp, as Debian ships them.
function(zeph_gzip from to)
  execute_process(COMMAND gzip -9 -n -c ${from} OUTPUT_FILE ${to} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${from}")
  endif()
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/dist/zephorandum.6.in zephorandum.6 @ONLY)
zeph_gzip(${CMAKE_CURRENT_BINARY_DIR}/zephorandum.6 ${CMAKE_CURRENT_BINARY_DIR}/zephorandum.6.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zephorandum.6.gz DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
zeph_gzip(${PROJECT_SOURCE_DIR}/dist/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog)

install(FILES dist/zephorandum.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES dist/zephorandum.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The copyright file in Debian's machine-readable form, with both licences'
# texts: the game's (LICENSE) and the word lists' (data/COPYING.wordlist).
function(zeph_licence_paragraph file out)
  file(READ ${PROJECT_SOURCE_DIR}/${file} text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
zeph_licence_paragraph(LICENSE ZEPH_LICENCE_TEXT)
zeph_licence_paragraph(data/COPYING.wordlist ZEPH_WORDLIST_LICENCE_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/dist/copyright.in copyright @ONLY)
install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION "${ZEPH_DOC_DIR}")

# `cmake -P build/uninstall.cmake [--prefix DIR]` (or the target uninstall,
# for the configured prefix) removes what an install from this build tree
# put under that prefix.
configure_file(${CMAKE_CURRENT_LIST_DIR}/Uninstall.cmake.in uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_BINARY_DIR}/uninstall.cmake VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)

# The install tree and the package, checked as a player and a packager see
# them. Not in a sanitizer build: nobody installs or packages one.
if(ZEPH_TESTS AND NOT ZEPH_SANITIZE AND TARGET zephorandum)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME install.tree_and_package
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/install/test_install.py
        ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CPACK_COMMAND} ${PROJECT_VERSION})
    set_tests_properties(install.tree_and_package PROPERTIES LABELS install TIMEOUT 600)
    # The package installed with apt-get on a fresh Debian root, an install
    # for one user and a shared table there (as root only).
    add_test(NAME install.debian_root
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/install/test_debian_root.py
        ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CPACK_COMMAND} ${PROJECT_VERSION})
    set_tests_properties(install.debian_root PROPERTIES LABELS install TIMEOUT 900 SKIP_RETURN_CODE 77)
  endif()
endif()

# The game server: its binary (beside the game's, finding the supplied files,
# the page it serves and the session program as the game finds its files),
# the session program, the page, its manual page and its
# systemd unit, written at install time for the prefix installed to (the
# package moves the programs to games/ and the unit with them).
if(IS_ABSOLUTE "${ZEPH_SITE_INSTALL_DIR}")
  set(ZEPH_SITE_FROM_BINDIR "${ZEPH_SITE_INSTALL_DIR}")
else()
  file(RELATIVE_PATH ZEPH_SITE_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
    "${CMAKE_INSTALL_PREFIX}/${ZEPH_SITE_INSTALL_DIR}")
endif()
if(IS_ABSOLUTE "${ZEPH_SESSION_INSTALL_DIR}")
  set(ZEPH_SESSION_FROM_BINDIR "${ZEPH_SESSION_INSTALL_DIR}/zephorandum-session")
else()
  file(RELATIVE_PATH ZEPH_SESSION_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
    "${CMAKE_INSTALL_PREFIX}/${ZEPH_SESSION_INSTALL_DIR}/zephorandum-session")
endif()
if(TARGET zephorandum-server)
  target_compile_definitions(zephorandum-server PRIVATE ZEPH_DATA_FROM_BINDIR="${ZEPH_DATA_FROM_BINDIR}"
    ZEPH_SITE_FROM_BINDIR="${ZEPH_SITE_FROM_BINDIR}" ZEPH_SESSION_FROM_BINDIR="${ZEPH_SESSION_FROM_BINDIR}")
  zeph_install_program(zephorandum-server "${CMAKE_INSTALL_BINDIR}")
  zeph_install_program(zephorandum-session "${ZEPH_SESSION_INSTALL_DIR}")
  install(FILES site/index.html site/zephorandum.js site/zephorandum.css site/wasm-transport.js
    site/server-transport.js site/manifest.webmanifest site/icon.svg site/icon-192.png site/icon-512.png
    DESTINATION "${ZEPH_SITE_INSTALL_DIR}")
  configure_file(${PROJECT_SOURCE_DIR}/dist/zephorandum-server.8.in zephorandum-server.8 @ONLY)
  zeph_gzip(${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.8 ${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.8.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.8.gz DESTINATION "${CMAKE_INSTALL_MANDIR}/man8")
  install(CODE "
    file(READ \"${PROJECT_SOURCE_DIR}/dist/zephorandum-server.service.in\" zeph_unit)
    string(REPLACE \"@ZEPH_SERVER_PROGRAM@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/zephorandum-server\"
      zeph_unit \"\${zeph_unit}\")
    file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/zephorandum-server.service\"
      \"\${zeph_unit}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/zephorandum-server.service\")")
endif()
