# A cross build for one Debian architecture with Debian's cross compiler
# (g++-TRIPLET), its programs and tests run under qemu-user. The
# architecture is PATHTRACE_CROSS_ARCH, given as a cache variable (the
# presets) or in the environment (a scratch configure of the tests).
# Needs g++-TRIPLET and qemu-user-static; the tests build GoogleTest from
# /usr/src/googletest (googletest), as no GoogleTest for the target is
# installed.
if(NOT PATHTRACE_CROSS_ARCH)
  set(PATHTRACE_CROSS_ARCH "$ENV{PATHTRACE_CROSS_ARCH}")
endif()
# Debian architecture, GNU triplet, qemu's name of the machine.
set(pathtrace_cross_table
    arm64 aarch64-linux-gnu aarch64
    armel arm-linux-gnueabi arm
    armhf arm-linux-gnueabihf arm
    mips64el mips64el-linux-gnuabi64 mips64el
    mipsel mipsel-linux-gnu mipsel
    ppc64el powerpc64le-linux-gnu ppc64le
    s390x s390x-linux-gnu s390x
    riscv64 riscv64-linux-gnu riscv64)
list(FIND pathtrace_cross_table "${PATHTRACE_CROSS_ARCH}" index)
math(EXPR in_row "${index} % 3")
if(index LESS 0 OR NOT in_row EQUAL 0)
  message(FATAL_ERROR "PATHTRACE_CROSS_ARCH is '${PATHTRACE_CROSS_ARCH}', not one of "
                      "arm64 armel armhf mips64el mipsel ppc64el s390x riscv64")
endif()
math(EXPR index "${index} + 1")
list(GET pathtrace_cross_table ${index} triplet)
math(EXPR index "${index} + 1")
list(GET pathtrace_cross_table ${index} machine)
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PATHTRACE_CROSS_ARCH)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${machine})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
# Libraries and headers of the target only; the build's tools are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator starts every program of the target: CTest's, test
# discovery's, and through the test support the tests' own (no binfmt).
# The programs run with the target's C library and C++ runtime as Debian's
# multiarch installs them (libc6:ARCH, libstdc++6:ARCH), where they are
# installed; else with those of the cross compiler under /usr/TRIPLET
# (riscv64 on Debian 12), which qemu then looks up first for every
# absolute path (-L). Under qemu 7.2 a child forked by a program that runs
# with the C library of /usr/TRIPLET crashes or hangs on most of these
# architectures, so the multiarch one comes first.
find_program(PATHTRACE_QEMU qemu-${machine}-static)
if(NOT PATHTRACE_QEMU)
  message(FATAL_ERROR "No qemu-${machine}-static to run the programs for ${PATHTRACE_CROSS_ARCH} "
                      "(Debian: qemu-user-static)")
endif()
if(EXISTS /usr/lib/${triplet}/libc.so.6 AND EXISTS /usr/lib/${triplet}/libstdc++.so.6)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PATHTRACE_QEMU})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PATHTRACE_QEMU} -L /usr/${triplet})
endif()

# No GoogleTest of the target is installed: its sources stand for it,
# unless a configure takes GoogleTest to be absent.
if(NOT CMAKE_DISABLE_FIND_PACKAGE_GTest AND EXISTS /usr/src/googletest)
  set(PATHTRACE_GTEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest sources to build the tests against (where no library for the target is installed)")
endif()
