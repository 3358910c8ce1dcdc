# Run by cpack once the package's files are staged: its programs move from
# usr/bin to usr/games, where Debian keeps those of games.
set(zeph_staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${zeph_staged}/bin" OR EXISTS "${zeph_staged}/games")
  message(FATAL_ERROR "no programs staged in ${zeph_staged}/bin, or games/ there already")
endif()
file(RENAME "${zeph_staged}/bin" "${zeph_staged}/games")
# The game server's unit names the server where it now lies.
set(zeph_unit_file "${zeph_staged}/lib/systemd/system/zephorandum-server.service")
if(EXISTS "${zeph_unit_file}")
  file(READ "${zeph_unit_file}" zeph_unit)
  string(REPLACE "${CPACK_PACKAGING_INSTALL_PREFIX}/bin/" "${CPACK_PACKAGING_INSTALL_PREFIX}/games/" zeph_unit "${zeph_unit}")
  file(WRITE "${zeph_unit_file}" "${zeph_unit}")
endif()
