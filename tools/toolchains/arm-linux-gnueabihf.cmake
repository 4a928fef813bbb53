# 32-bit Arm Linux with hardware floating point (older armhf handhelds): `cmake --preset armhf`.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(MORVATHELQUINT_TRIPLET arm-linux-gnueabihf)
set(MORVATHELQUINT_QEMU_NAME qemu-arm)
set(MORVATHELQUINT_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
