# 64-bit Arm Linux (arm64 handhelds): `cmake --preset aarch64`.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MORVATHELQUINT_TRIPLET aarch64-linux-gnu)
set(MORVATHELQUINT_QEMU_NAME qemu-aarch64)
set(MORVATHELQUINT_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
