# Runs at install time (install(SCRIPT)), when the prefix is the one files really go to: `cmake --install
# --prefix P` and CPack's DEB (prefix /usr, staged through DESTDIR) alike. Writes the systemd units (the single
# host's and the template of one practice of several, medidata-host@.service) with the program's path in that
# prefix and installs them and the service's defaults file.
#   prefix /usr (the DEB):  /usr/lib/systemd/system/medidata-host{,@}.service, /etc/default/medidata-host
#   any other prefix P:     P/lib/systemd/system/medidata-host{,@}.service,    P/etc/default/medidata-host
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

# The lines both units share, without the file's own header (up to its first empty line).
file(READ "${MEDIDATA_PACKAGING_SOURCE_DIR}/service-common.conf" common)
string(FIND "${common}" "\n\n" header_end)
math(EXPR body_start "${header_end} + 2")
string(SUBSTRING "${common}" ${body_start} -1 MEDIDATA_SERVICE_COMMON)
string(STRIP "${MEDIDATA_SERVICE_COMMON}" MEDIDATA_SERVICE_COMMON)
foreach(name medidata-host.service medidata-host@.service)
  set(unit "${MEDIDATA_PACKAGING_BINARY_DIR}/install${CMAKE_INSTALL_PREFIX}/${name}")
  configure_file("${MEDIDATA_PACKAGING_SOURCE_DIR}/${name}.in" "${unit}" @ONLY)
  file(INSTALL "${unit}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(INSTALL "${MEDIDATA_PACKAGING_SOURCE_DIR}/medidata-host.default" DESTINATION "${MEDIDATA_SYSCONFDIR}/default"
     RENAME medidata-host PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
