# What the Linux cross toolchains share: Debian's cross compiler for the triplet the including
# file sets, the target's libraries from Debian's multiarch packages (libpng-dev:ARCH and the
# like, in /usr/lib/TRIPLET), and user-mode qemu to run what is built, for ctest and the checks.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MORVATHELQUINT_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MORVATHELQUINT_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${MORVATHELQUINT_TRIPLET})
# Multiarch libraries live beside the build machine's, not under a root of their own:
# headers in /usr/include, libraries by their triplet's folder.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${MORVATHELQUINT_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
find_program(MORVATHELQUINT_QEMU ${MORVATHELQUINT_QEMU_NAME})
if(MORVATHELQUINT_QEMU)
  # The loader, C and C++ runtimes of the cross compiler's own folder; what is not there (the
  # multiarch libraries) qemu finds at its real path.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVATHELQUINT_QEMU} -L /usr/${MORVATHELQUINT_TRIPLET})
endif()
