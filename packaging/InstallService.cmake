# Runs at install time (install(SCRIPT)), when the prefix is the one files really go to: `cmake --install
# --prefix P` and CPack's DEB (prefix /usr, staged through DESTDIR) alike. Writes the systemd unit with the
# program's path in that prefix and installs it and the service's defaults file.
#   prefix /usr (the DEB):  /usr/lib/systemd/system/medidata-host.service, /etc/default/medidata-host
#   any other prefix P:     P/lib/systemd/system/medidata-host.service,    P/etc/default/medidata-host
# so that an install into a private prefix writes nothing outside it.
# Set by the install(CODE) before this script: MEDIDATA_PACKAGING_SOURCE_DIR, MEDIDATA_PACKAGING_BINARY_DIR,
# MEDIDATA_BINDIR_RELATIVE, MEDIDATA_DOCDIR_RELATIVE.

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(MEDIDATA_SYSCONFDIR "/etc")
else()
  set(MEDIDATA_SYSCONFDIR "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(MEDIDATA_BINDIR "${CMAKE_INSTALL_PREFIX}/${MEDIDATA_BINDIR_RELATIVE}")
set(MEDIDATA_DOCDIR "${CMAKE_INSTALL_PREFIX}/${MEDIDATA_DOCDIR_RELATIVE}")

set(unit "${MEDIDATA_PACKAGING_BINARY_DIR}/install${CMAKE_INSTALL_PREFIX}/medidata-host.service")
configure_file("${MEDIDATA_PACKAGING_SOURCE_DIR}/medidata-host.service.in" "${unit}" @ONLY)
file(INSTALL "${unit}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(INSTALL "${MEDIDATA_PACKAGING_SOURCE_DIR}/medidata-host.default" DESTINATION "${MEDIDATA_SYSCONFDIR}/default"
     RENAME medidata-host PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
