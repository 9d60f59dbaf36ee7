# The Debian package, corvane-tracker_VERSION_amd64.deb, made by `scripts/package` with CPack.
#
# It holds what `cmake --install` puts under /usr: the tracker with its font, both OpenNI modules and
# the tools. Library dependencies come from dpkg-shlibdeps; niReg (openni-utils) is declared by hand,
# since only the maintainer scripts call it. The install rules leave the system registry alone while
# packaging (DESTDIR is set), so postinst registers the people module and prerm unregisters both
# modules: nothing of the package stays in /var/lib/ni/modules.xml after a removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-tracker)
set(CPACK_PACKAGE_VENDOR "Corvane Tracker")
set(CPACK_PACKAGE_CONTACT "Corvane Tracker maintainers <maintainers@users.noreply.c-seed-8e146984.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Follows people on a floor with an OpenNI depth sensor and reports them as OSC")
set(CPACK_PACKAGE_DESCRIPTION
    "corvane-tracker reads an OpenNI 1.x depth sensor, follows up to 16 people on the floor in front of it and sends their appearances, floor positions and disappearances as OSC over UDP. The package adds an OpenNI user-tracking module, registered on install, and a virtual depth sensor that plays built-in scenes and recordings, registered only on request.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "openni-utils")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CORVANE_PACKAGE_MODULE_DIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${CORVANE_INSTALL_ROOT}/modules)
foreach(script postinst prerm)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/${script}.in
                 ${CMAKE_BINARY_DIR}/packaging/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst ${CMAKE_BINARY_DIR}/packaging/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
