# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64). The -posix
# compilers are used: the win32 threading variant lacks std::mutex, which GoogleTest needs.
# Everything is linked statically, so the executables import only Windows system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BALANCE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BALANCE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BALANCE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BALANCE_MINGW_PREFIX}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${BALANCE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
