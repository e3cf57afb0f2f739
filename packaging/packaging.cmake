# Installation into the standard freedesktop places and the Debian package (`make package`).
# The binary itself is installed by the root CMakeLists.txt.

set(VELLOBY_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELLOBY_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)

install(FILES ${VELLOBY_RESOURCES_DIR}/com.quorvane.velloby.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELLOBY_RESOURCES_DIR}/com.quorvane.velloby.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELLOBY_RESOURCES_DIR}/com.quorvane.velloby.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian runtime packages the program links against or loads at run time (the xcb
# platform plugin ships with libqt6gui6, the SVG icon engine with libqt6svg6).
set(VELLOBY_DEB_DEPENDS
  "libqt6core6 (>= 6.4)"
  "libqt6gui6 (>= 6.4)"
  "libqt6widgets6 (>= 6.4)"
  "libqt6network6 (>= 6.4)"
  "libqt6dbus6 (>= 6.4)"
  "libqt6svg6 (>= 6.4)"
  "libqcoro6core0 (>= 0.8)"
  "libqcoro6network0 (>= 0.8)"
  "libsecret-1-0"
  "libatspi2.0-0"
  "libglib2.0-0"
  "libxcb1"
  "libxcb-xtest0"
  "libxcb-keysyms1"
  "libx11-6"
  "libxtst6"
  "hicolor-icon-theme")
list(JOIN VELLOBY_DEB_DEPENDS ", " VELLOBY_DEB_DEPENDS_TEXT)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velloby")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fix text where you write it")
set(CPACK_PACKAGE_DESCRIPTION "Velloby corrects selected text in any application with the \
language-model provider you choose and puts the corrected text back in place, or shows a \
preview first.")
set(CPACK_PACKAGE_CONTACT "Quorvane <support@quorvane.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvane.com/our-apps/?ref=velloby")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VELLOBY_DEB_DEPENDS_TEXT}")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
