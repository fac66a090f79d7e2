# Read by cpack in a cross build: dpkg-shlibdeps and dpkg-query from this
# folder, which look into the Debian root the build used, for its architecture.
set(ENV{CVDEMOS_SYSROOT} "${CPACK_CVDEMOS_SYSROOT}")
set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
set(ENV{PATH} "${CPACK_CVDEMOS_SYSROOT_TOOLS}:$ENV{PATH}")
