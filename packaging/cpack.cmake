# `make package`: one Debian package with both programs, built by CPack.

set(ORVEX_PACKAGE_MAINTAINER "The Orvex developers <orvex@orvex.org>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvex)
set(CPACK_PACKAGE_VENDOR "The Orvex developers")
set(CPACK_PACKAGE_CONTACT "${ORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion of a serial digital multimeter")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvex mirrors the display of a handheld digital multimeter that streams it
over a serial line, records its readings at a chosen rate with MAX and MIN,
lists them, moves an analogue needle, draws a trend graph and exports the list
as text or a spreadsheet workbook and the graph as a bitmap.
.
orvex-record records the meter without a window, for scripts and services; a
systemd user unit template runs one recorder per meter.")
# The package is laid out for the prefix the paths inside it were made for (the
# man pages and the systemd unit name installed files): `make package`
# configures with /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps: the runtime packages of what the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What is loaded, not linked: Qt's display plugins (xcb, wayland, offscreen), the
# font the meter's face is drawn in, libxlsxwriter (opened when a workbook is
# saved) and libmosquitto (opened when publishing).
get_property(_on_demand GLOBAL PROPERTY ORVEX_ON_DEMAND_PACKAGES)
list(JOIN _on_demand ", " _on_demand)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, ${_on_demand}")
# The udev rule for HID serial cables applied at install to the cables plugged in,
# and forgotten at removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/deb/postinst ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# HELP opens the manual through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

include(CPack)
