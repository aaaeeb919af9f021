# Cross build of the 64-bit Windows DLL with the mingw-w64 x86-64 toolchain
# (Debian package g++-mingw-w64-x86-64). The host test runs under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TUMBREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TUMBREL_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TUMBREL_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${TUMBREL_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${TUMBREL_MINGW_PREFIX}-objdump)
set(CMAKE_DLLTOOL ${TUMBREL_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${TUMBREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine's 64-bit loader (plain `wine` may
# refuse 64-bit programs when it is the 32-bit one).
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
