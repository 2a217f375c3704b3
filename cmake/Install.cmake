# Where cmake --install (and the Debian package) puts Vistrel, in the
# freedesktop places under the prefix:
#   bin/vistrel                                        the program
#   share/vistrel/vistrel.ENU                          language modules, found
#                                                      from bin/ by the program
#   lib/vistrel/web-extensions/libvistrel-page-guard.so  the page processes'
#                                                      guard, found from bin/
#   share/applications/com.quentara.vistrel.desktop    the menu entry
#   share/icons/hicolor/scalable/apps/...svg           its icon
#   share/man/man1/vistrel.1.gz                        the manual page
#   share/doc/vistrel/                                 copyright, changelog, and
#                                                      in examples/ the proxies'
#                                                      configurations
#   lib/systemd/system/vistrel@.service                the service unit (with
#                                                      the prefix /usr, where
#                                                      systemctl enable finds it)
include(GNUInstallDirs)

install(TARGETS vistrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vistrel_page_guard LIBRARY DESTINATION ${VISTREL_PAGE_GUARD_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/vistrel.ENU DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrel)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.quentara.vistrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.quentara.vistrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/nginx.conf ${CMAKE_SOURCE_DIR}/deploy/haproxy.cfg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vistrel/examples)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/vistrel@.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vistrel)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/vistrel.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vistrel)

# Debian wants the manual page and the changelog compressed, and with -n the
# archives carry no time stamp, so that two builds give the same package.
set(VISTREL_COMPRESSED ${CMAKE_BINARY_DIR}/compressed)
foreach(source data/vistrel.1 data/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${VISTREL_COMPRESSED}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VISTREL_COMPRESSED}
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/${source} > ${VISTREL_COMPRESSED}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND VISTREL_COMPRESSED_FILES ${VISTREL_COMPRESSED}/${name}.gz)
endforeach()
add_custom_target(vistrel_compressed_docs ALL DEPENDS ${VISTREL_COMPRESSED_FILES})
install(FILES ${VISTREL_COMPRESSED}/vistrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VISTREL_COMPRESSED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vistrel)

# scripts/package.sh: a Debian package through CPack, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR "Quentara Ltd.")
set(CPACK_PACKAGE_CONTACT "Quentara Ltd. <vistrel@quentara.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Snapshots of web pages as thumbnails")
# Debian's lines of a description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Vistrel loads a web page in an embedded browser, renders it to a bitmap\n"
    "and writes a thumbnail (BMP, JPEG, PNG or GIF) and, if asked, the full\n"
    "image. It has a browser view, a batch view, an HTTP service answering\n"
    "GET /?url=... with a JPEG thumbnail, and a command line for one-shot\n"
    "captures. Its user interface is German.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries' packages, as dpkg-shlibdeps reads them off the executable.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Pages are drawn with the metric-compatible fonts a browser ends on for
# Arial, Times New Roman, Courier New, Calibri and Cambria.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation2, fonts-crosextra-carlito, fonts-crosextra-caladea")
# Xvfb gives a machine without a display its screen. A desktop needs none,
# but a server or a container, installed without recommendations, cannot
# start the service without it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, xvfb")
include(CPack)
