# SPDX-License-Identifier: MIT
# The Debian package: `make package` runs cpack, which installs the project
# (cmake/Install.cmake) into a staging root, strips the programs, finds the
# shared libraries' packages with dpkg-shlibdeps and writes
# build/plumero_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plumero)
set(CPACK_PACKAGE_VENDOR "the pLuMeRo developers")
set(CPACK_PACKAGE_CONTACT "the pLuMeRo developers <plumero@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small freehand drawing program")
set(CPACK_PACKAGE_DESCRIPTION "\
pLuMeRo opens one window with a white drawing area, a column of colour and
width buttons, and a menu to start afresh, save the picture as a BMP file,
or quit. Drag with any mouse button to draw, in one of eight colours or a
random colour for every segment, at a width of 1, 5 or 9 pixels or a random
width for every segment.

The package also holds plumero-replay, which plays a scripted session of
mouse gestures, button clicks and menu commands into the same window, so a
session can be repeated exactly.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/plumero/plumero)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platforms as plugins and its translations as data, which no
# library lookup can see. The X11 platform comes with libqt6gui6; on a
# Wayland session without XWayland the window needs qt6-wayland. Qt's
# translations put its save dialog and standard buttons in the user's
# language; without them they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
