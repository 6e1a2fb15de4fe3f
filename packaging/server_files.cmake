# The server's service: its systemd unit, its settings file (a conffile: an upgrade keeps the
# administrator's edits) and the example web server site in front of it.
set(server_dist ${PROJECT_SOURCE_DIR}/server/dist)
install(FILES ${server_dist}/veldorn-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${server_dist}/veldorn-server.default DESTINATION /etc/default RENAME veldorn-server COMPONENT server)
install(FILES ${server_dist}/nginx-veldorn.conf DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT server)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/conffiles ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/prerm ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
