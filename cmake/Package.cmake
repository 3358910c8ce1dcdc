# The Debian package: cpack -G DEB --config build/CPackConfig.cmake makes
# zephorandum_VERSION_ARCH.deb. Its dependencies come from dpkg-shlibdeps;
# the maintainer is the latest changelog entry's (Install.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zephorandum)
set(CPACK_PACKAGE_VENDOR "the Zephorandum authors")
set(CPACK_PACKAGE_CONTACT "${ZEPH_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "word-deduction game for one to three players in a terminal")
set(CPACK_PACKAGE_DESCRIPTION
  "Each player looks for a secret word of 3 to 6 letters. Every probe word is\nanswered only with whether it matches the secret word in an even or an odd\nnumber of positions. Up to three players share one keyboard and one 80x25\nterminal; the best results enter a table of the ten best for each length.\nThe word files can be extended and corrected from the game's own menus.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sound library is opened at the first tone (dlopen), which shlibdeps
# cannot see; the game plays silently without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2")

# Debian keeps the programs of games in /usr/games: the package's programs
# move there from bin/ once staged (`cmake --install` keeps bin/). Both lie
# one level below the prefix, so each program finds its supplied files by
# the same relative path.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin")
  message(FATAL_ERROR "the Debian package moves bin/ to games/; CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR}")
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageGames.cmake)
include(CPack)
