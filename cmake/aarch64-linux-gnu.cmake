# Cross build for 64-bit ARM Linux (a Raspberry Pi 3, 4, 5 or Zero 2 W on a
# 64-bit system) with Debian's cross compilers and the arm64 -dev packages
# installed beside the build machine's own (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The tests run under user-mode qemu, on the arm64 C and C++ libraries that
# multiarch installs with the -dev packages. Not with -L on the cross
# compilers' folder: its C library leaves a thread's join waiting for ever.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
