# Installation into the standard freedesktop places and the Debian package (`make package`).
# The binary itself is installed by the root CMakeLists.txt.

set(VELLOBY_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELLOBY_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR}/../resources)

# Named after the app id that Velloby registers with the desktop portal, which finds the
# application by "<app id>.desktop" (GNOME drops shortcut requests from one it cannot find).
install(FILES ${VELLOBY_RESOURCES_DIR}/${VELLOBY_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELLOBY_RESOURCES_DIR}/${VELLOBY_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELLOBY_RESOURCES_DIR}/${VELLOBY_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the package's changelog are installed compressed, as Debian expects;
# -n keeps the file name and time out of the archive so that builds are reproducible.
set(VELLOBY_COMPRESSED_DIR ${CMAKE_BINARY_DIR}/compressed)
function(velloby_gzip source output)
  add_custom_command(OUTPUT ${VELLOBY_COMPRESSED_DIR}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELLOBY_COMPRESSED_DIR}
    COMMAND gzip -9n -c ${source} > ${VELLOBY_COMPRESSED_DIR}/${output}
    DEPENDS ${source} VERBATIM)
endfunction()
velloby_gzip(${VELLOBY_RESOURCES_DIR}/velloby.1 velloby.1.gz)
velloby_gzip(${VELLOBY_PACKAGING_DIR}/changelog changelog.gz)
add_custom_target(velloby_compressed_docs ALL
  DEPENDS ${VELLOBY_COMPRESSED_DIR}/velloby.1.gz ${VELLOBY_COMPRESSED_DIR}/changelog.gz)
install(FILES ${VELLOBY_COMPRESSED_DIR}/velloby.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VELLOBY_COMPRESSED_DIR}/changelog.gz ${VELLOBY_PACKAGING_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velloby)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velloby")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fix text where you write it")
# The extended description, wrapped as Debian shows it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Velloby corrects selected text in any application with the language-model"
  "provider you choose (OpenAI, Anthropic, Google Gemini or any OpenAI-compatible"
  "server) and puts the corrected text back in place, or first shows a preview"
  "with the changed words highlighted. It lives in the system tray, starts a"
  "correction from a global shortcut, keeps the clipboard as it was and stores"
  "API keys only in the desktop keyring. `velloby fix` and `velloby polish`"
  "correct text on the command line.")
set(CPACK_PACKAGE_CONTACT "Quorvane <support@quorvane.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorvane.com/our-apps/?ref=velloby")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# velloby_<version>_<architecture>.deb
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE VELLOBY_DEB_ARCH
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VELLOBY_DEB_ARCH})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The shared libraries the program links against are found by dpkg-shlibdeps, which turns
# each into the Debian package (and minimum version) that provides it; that includes
# libqt6svg6, which also carries the SVG icon-engine plugin Qt loads for the tray and menu
# icons. Only what the linker cannot see is named here: hicolor-icon-theme owns the icon
# folders the application icon is installed into.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
# Services found on the session bus rather than linked, so the program starts without them
# and says what is missing:
#  - a Secret Service provider keeps the API keys (without one no key can be stored; an
#    OpenAI-compatible server that needs no key still works);
#  - at-spi2-core runs the accessibility bus that reads a selection without touching the
#    clipboard (without it Velloby falls back to a synthetic copy).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, at-spi2-core")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
