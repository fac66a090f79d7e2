# Cross-compiles for 64-bit ARM Debian (arm64) with Debian's cross compiler
# (g++-aarch64-linux-gnu) against an arm64 Debian root as sysroot, one of the
# same release as this machine: its libraries were built by that release's
# compiler, and the cross compiler brings that release's C++ library.
#   cmake -S . -B build-arm64 --toolchain scripts/aarch64-linux-gnu.cmake \
#     -DARM64_SYSROOT=/var/tmp/cvdemos-arch/arm64-bookworm
# The root needs what scripts/install-deps.sh installs (run there under
# qemu-user, as scripts/check-arch.sh does). The target's programs run
# through qemu-aarch64-static where it is installed: the unit tests, their
# discovery, the fixtures' maker.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Given once on the command line (or in the environment); try_compile's
# projects read this file again and get it passed on.
if(NOT ARM64_SYSROOT)
  set(ARM64_SYSROOT "$ENV{ARM64_SYSROOT}")
endif()
if(NOT IS_DIRECTORY "${ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "ARM64_SYSROOT ('${ARM64_SYSROOT}') is no arm64 Debian root: "
    "give one with -DARM64_SYSROOT=DIR (scripts/check-arch.sh arm64 makes them in /var/tmp/cvdemos-arch)")
endif()
set(ARM64_SYSROOT "${ARM64_SYSROOT}" CACHE PATH "The arm64 Debian root to build against")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARM64_SYSROOT)
set(CMAKE_SYSROOT "${ARM64_SYSROOT}")

# Libraries, headers and CMake packages from the root only; programs
# (pkg-config, dpkg tools) from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_DIR} "")
set(ENV{PKG_CONFIG_LIBDIR} "${ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${ARM64_SYSROOT}")

# Debian reaches some libraries (BLAS and LAPACK, which OpenCV's core
# needs) through /etc/alternatives by absolute links, which lead out of the
# root: the linker and the emulator are given the folders they lead to.
file(GLOB alternatives "${ARM64_SYSROOT}/etc/alternatives/*-aarch64-linux-gnu")
set(alternative_dirs "")
foreach(link IN LISTS alternatives)
  file(READ_SYMLINK "${link}" target)
  if(target MATCHES "^/usr/lib/aarch64-linux-gnu/.+/lib[^/]+\\.so")
    get_filename_component(dir "${target}" DIRECTORY)
    list(APPEND alternative_dirs "${dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES alternative_dirs)
set(link_flags "")
foreach(dir IN LISTS alternative_dirs)
  string(APPEND link_flags " -Wl,-rpath-link,${ARM64_SYSROOT}${dir}")
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${link_flags}")
endforeach()

find_program(ARM64_QEMU qemu-aarch64-static)
if(ARM64_QEMU)
  list(JOIN alternative_dirs ":" library_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${ARM64_QEMU};-L;${ARM64_SYSROOT};-E;LD_LIBRARY_PATH=${library_path}")
endif()
