# SPDX-License-Identifier: Apache-2.0
# The host build cross-compiled for 32-bit ARM (Debian's arm-linux-gnueabi
# toolchain). Native tests run under qemu-arm, so that the target's 4-byte
# pointers, structure layouts and request numbers are exercised.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The cross libraries come first in the search: when the machine also has
# armel packages of its own (multiarch, /lib/arm-linux-gnueabi), the host's
# ld.so.cache would otherwise hand the cross loader another glibc's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabi -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabi/lib)

# 64-bit file offsets and inode numbers, as bionic's 32-bit ABI offers for
# directory reading: without them glibc's 32-bit readdir fails with
# EOVERFLOW on the host's file systems under qemu-arm.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
