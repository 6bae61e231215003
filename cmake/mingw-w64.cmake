# Cross-building the Windows host with Debian's mingw-w64 (the posix thread model, which
# GoogleTest needs), linked statically so korvel.exe and the tests need no DLLs beside them.
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake && cmake --build build-win
# Built tests run under wine (CMAKE_CROSSCOMPILING_EMULATOR); GoogleTest is built from
# Debian's sources in /usr/src/googletest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVEL_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVEL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests run under wine, in a prefix of the build tree's own (made when the tests are
# configured), with wine's own messages off.
find_program(KORVEL_WINE wine)
if(KORVEL_WINE)
  set(KORVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEPREFIX=${KORVEL_WINEPREFIX} WINEDEBUG=-all ${KORVEL_WINE})
endif()
