# Cross compilation for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu, whose libraries live in /usr/aarch64-linux-gnu).
# Programs built with it run on this machine under qemu-aarch64 (qemu-user),
# which CMake uses for try_run() checks and ctest for the tests.
#
#   cmake -S tests/cross -B build/aarch64 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VERGLAS_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VERGLAS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VERGLAS_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VERGLAS_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VERGLAS_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VERGLAS_QEMU};-L;/usr/${VERGLAS_CROSS_TRIPLE}")
