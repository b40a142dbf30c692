# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX
# thread model, which std::thread and GoogleTest's threads need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUENLIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENLIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENLIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENLIX_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross sysroot only, never from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUENLIX_MINGW_TRIPLE})
# The static Qt of the window's build (scripts/windows-qt.sh), where one is given.
if(QUENLIX_WINDOWS_QT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUENLIX_WINDOWS_QT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthreads linked in, so that an .exe runs on its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs (and GoogleTest's test discovery) run under Wine.
find_program(QUENLIX_WINE NAMES wine wine64)
if(QUENLIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENLIX_WINE})
endif()
