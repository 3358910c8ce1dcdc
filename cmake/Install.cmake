# Install rules: the binary, the supplied data it fills a game directory
# with, the manual page, the desktop entry and the documents. The Debian
# package is made from the same rules.
include(GNUInstallDirs)

set(ZEPH_DATA_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/zephorandum")

# The installed binary finds its supplied data from where it lies, so the
# tree works under any prefix and unpacked anywhere.
if(IS_ABSOLUTE "${ZEPH_DATA_INSTALL_DIR}")
  set(ZEPH_DATA_FROM_BINDIR "${ZEPH_DATA_INSTALL_DIR}")
else()
  file(RELATIVE_PATH ZEPH_DATA_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
    "${CMAKE_INSTALL_FULL_DATADIR}/zephorandum")
endif()

if(TARGET zephorandum)
  target_compile_definitions(zephorandum PRIVATE ZEPH_DATA_FROM_BINDIR="${ZEPH_DATA_FROM_BINDIR}")
  install(TARGETS zephorandum RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

install(FILES data/FILE3 data/FILE4 data/FILE5 data/FILE6 data/TOPTEN
  DESTINATION "${ZEPH_DATA_INSTALL_DIR}")
# The manual page carries the version; it is installed compressed, without
# a time stamp, as Debian ships manual pages.
configure_file(${PROJECT_SOURCE_DIR}/dist/zephorandum.6.in zephorandum.6 @ONLY)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/zephorandum.6
  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/zephorandum.6.gz RESULT_VARIABLE ZEPH_GZIP_RESULT)
if(NOT ZEPH_GZIP_RESULT EQUAL 0)
  message(FATAL_ERROR "gzip failed on the manual page")
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zephorandum.6.gz DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES dist/zephorandum.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The licences, and both in one copyright file where Debian looks for it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZEPH_LICENSE_TEXT)
file(READ ${PROJECT_SOURCE_DIR}/data/COPYING.wordlist ZEPH_WORDLIST_LICENSE_TEXT)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright.new
  "Zephorandum\n\n${ZEPH_LICENSE_TEXT}\n"
  "The word lists FILE3 to FILE6 in ${ZEPH_DATA_INSTALL_DIR} are taken from SCOWL:\n\n"
  "${ZEPH_WORDLIST_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/copyright.new copyright COPYONLY)
install(FILES README.md LICENSE data/COPYING.wordlist ${CMAKE_CURRENT_BINARY_DIR}/copyright
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")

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
    # The package installed with apt-get on a fresh Debian root (as root only).
    add_test(NAME install.debian_root
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/install/test_debian_root.py
        ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${CMAKE_CPACK_COMMAND} ${PROJECT_VERSION})
    set_tests_properties(install.debian_root PROPERTIES LABELS install TIMEOUT 900 SKIP_RETURN_CODE 77)
  endif()
endif()

# The game server: its binary (which finds the supplied files and the page
# as the game does), the page it serves, its manual page and its systemd
# unit.
set(ZEPH_SITE_INSTALL_DIR "${ZEPH_DATA_INSTALL_DIR}/site")
if(IS_ABSOLUTE "${ZEPH_SITE_INSTALL_DIR}")
  set(ZEPH_SITE_INSTALL_FULL_DIR "${ZEPH_SITE_INSTALL_DIR}")
else()
  set(ZEPH_SITE_INSTALL_FULL_DIR "${CMAKE_INSTALL_PREFIX}/${ZEPH_SITE_INSTALL_DIR}")
endif()
if(TARGET zephorandum-server)
  target_compile_definitions(zephorandum-server PRIVATE ZEPH_DATA_FROM_BINDIR="${ZEPH_DATA_FROM_BINDIR}")
  install(TARGETS zephorandum-server RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES site/index.html site/zephorandum.js site/zephorandum.css site/wasm-transport.js
    site/server-transport.js DESTINATION "${ZEPH_SITE_INSTALL_DIR}")
  configure_file(${PROJECT_SOURCE_DIR}/dist/zephorandum-server.8.in zephorandum-server.8 @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.8
    OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.8.gz RESULT_VARIABLE ZEPH_GZIP_RESULT)
  if(NOT ZEPH_GZIP_RESULT EQUAL 0)
    message(FATAL_ERROR "gzip failed on the server's manual page")
  endif()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.8.gz DESTINATION "${CMAKE_INSTALL_MANDIR}/man8")
  configure_file(${PROJECT_SOURCE_DIR}/dist/zephorandum-server.service.in zephorandum-server.service @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zephorandum-server.service DESTINATION "lib/systemd/system")
endif()
