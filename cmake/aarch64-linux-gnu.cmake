# Cross build for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu). Programs built here run under qemu-user
# (package qemu-user) with the cross C library as the system root, so
# ctest and GoogleTest's test discovery run them through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TUMBREL_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TUMBREL_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TUMBREL_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TUMBREL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TUMBREL_CROSS_PREFIX})
