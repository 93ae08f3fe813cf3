# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# thread model: Qt 6 needs std::thread, which the win32 variant lacks).
# Used for Qt, the Firebird client and precos alike (scripts/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PRECOS_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PRECOS_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PRECOS_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PRECOS_MINGW}-windres)

# Libraries, headers and packages come from the MinGW root and the folders
# added to CMAKE_FIND_ROOT_PATH (the Qt and Firebird client built for
# Windows); programs (moc, rcc) are the host's.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${PRECOS_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
