# Where cmake --install (and the Debian package) puts Vistrel, in the
# freedesktop places under the prefix:
#   bin/vistrel                                        the program
#   share/vistrel/vistrel.ENU                          language modules, found
#                                                      from bin/ by the program
#   lib/vistrel/web-extensions/libvistrel-page-guard.so  the page processes'
#                                                      guard, found from bin/
#   share/applications/com.quentara.vistrel.desktop    the menu entry
#   share/icons/hicolor/scalable/apps/...svg           its icon
#   share/doc/vistrel/examples/                        the service unit and
#                                                      the nginx configuration
include(GNUInstallDirs)

install(TARGETS vistrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vistrel_page_guard LIBRARY DESTINATION ${VISTREL_PAGE_GUARD_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/vistrel.ENU DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrel)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.quentara.vistrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/com.quentara.vistrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/deploy/vistrel@.service ${CMAKE_SOURCE_DIR}/deploy/nginx.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vistrel/examples)

# scripts/package.sh: a Debian package through CPack, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VENDOR "Quentara Ltd.")
set(CPACK_PACKAGE_CONTACT "Quentara Ltd.")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Snapshots of web pages as thumbnails")
set(CPACK_PACKAGE_DESCRIPTION
    "Vistrel loads a web page in an embedded browser, renders it to a bitmap and writes a\n"
    "thumbnail (BMP, JPEG, PNG or GIF) and, if asked, the full image. It has a browser view,\n"
    "a batch view, an HTTP service answering GET /?url=... with a JPEG thumbnail, and a\n"
    "command line for one-shot captures. Its user interface is German.")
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
# Xvfb gives a machine without a display its screen; a desktop needs none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb")
include(CPack)
