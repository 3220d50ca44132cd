# Cross build of dravix.exe for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). The posix-thread variant, because GoogleTest
# and std::thread need its threads; the executables link statically, so
# dravix.exe needs no MinGW DLL beside it.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win -j8
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRAVIX_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${DRAVIX_MINGW_PREFIX}-gcc-posix ${DRAVIX_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${DRAVIX_MINGW_PREFIX}-g++-posix ${DRAVIX_MINGW_PREFIX}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${DRAVIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DRAVIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the Windows binaries under Wine where it is installed.
find_program(DRAVIX_WINE NAMES wine64 wine)
if(DRAVIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DRAVIX_WINE})
endif()
