# The Debian package: `scripts/package.sh` (or `cpack -G DEB` in the build folder) makes
# brenlow_<version>_<arch>.deb. It installs under /usr: the program folder /usr/lib/brenlow, the links
# /usr/bin/brenlow and /usr/bin/brenlow-cli, the menu entry and the icon in /usr/share, where the desktop and
# the shell find them without any set-up. It ships the "program" component only: the package manager
# removes the package, so the uninstaller and its list stay out. Its dependencies are the Debian packages of
# the libraries the executables link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME brenlow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brenlow")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop video converter")
set(CPACK_PACKAGE_DESCRIPTION
    "Brenlow converts video and audio files for players, phones, game consoles and the web: a task list of\n"
    "files, an output profile for each from a catalogue of devices and formats, trimming, cropping, picture\n"
    "effects, joining files into one, and a batch conversion with progress and a live preview. brenlow-cli\n"
    "offers the same engine and catalogue on the command line.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(BRENLOW_PACKAGE_MAINTAINER "Brenlow developers <brenlow@localhost>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${BRENLOW_PACKAGE_MAINTAINER}")

set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
