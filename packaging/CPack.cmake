# The suite's Debian package, built by CPack (scripts/package.sh drives it):
# one package, "oxarxbt", with every program, the training simulator, the
# libraries, man pages, docs and the servers' systemd units. Its library
# dependencies come from dpkg-shlibdeps; the user and folders the units need
# come from the maintainer scripts in packaging/debian.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "oxarxbt")
set(CPACK_PACKAGE_VENDOR "the OxarXBT developers")
set(CPACK_PACKAGE_CONTACT "the OxarXBT developers <developers@oxarxbt.invalid>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shipboard XBT recorder and satellite uplink suite")
set(CPACK_PACKAGE_DESCRIPTION "The servers and clients of a ship's XBT (expendable bathythermograph)
system: sondrel, the recorder server, its drop client xbtdrop, the live
profile viewer xbtview and the report tool xbtreport; corvane, the Iridium
SBD and ARGOS transmitter server, and its clients uplink and colpex; the
bench tool nembi; and a simulator of the instruments for training. sondrel
and corvane come with systemd units.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_PACKAGE_NAME "oxarxbt")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds Qt, netCDF, libgps and the C++ runtime from the
# binaries; the suite's own libraries, in the package itself, through the
# programs' run paths.
# adduser makes the units' system user (deb-systemd-helper and
# deb-systemd-invoke come with init-system-helpers, which is essential).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gpsd")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${PROJECT_SOURCE_DIR}/packaging/debian/postinst"
  "${PROJECT_SOURCE_DIR}/packaging/debian/prerm"
  "${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
