# `make package`: a Debian package of what cmake/Install.cmake installs, with /usr as prefix.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tavelor)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "controller for a laboratory pump and two stepping valves")
# Lines under 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "\
Tavelor drives a laboratory pump and two stepping valves through an XLD-48
I/O card. The operator keeps up to ten named methods and runs one as a
repeating cycle drawn on a time chart. tavelor-sim runs the whole program on
a simulated card; tavelor-config shows, checks, exports and imports the
methods as text; tavelor-record summarizes a run record or turns it into
CSV.")
set(TAVELOR_MAINTAINER "Tavelor developers <tavelor@example.org>" CACHE STRING
    "The package's maintainer, a name and an address")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVELOR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)

# The libraries the programs link come from dpkg-shlibdeps where it is installed (it gives
# the least versions); otherwise they are named here.  setcap comes from libcap2-bin, the
# group of the real-ports program from adduser.
find_program(TAVELOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TAVELOR_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libmosquitto is loaded only for --mqtt, so dpkg-shlibdeps does not see it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin, libmosquitto1")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6httpserver6, libqt6websockets6, libmosquitto1, adduser, libcap2-bin")
endif()

# The maintainer scripts give the real-ports program to its group with its port capability,
# and take the group's hold on it back when the package goes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
