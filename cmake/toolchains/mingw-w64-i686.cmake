# Cross build for 32-bit Windows with mingw-w64 (Debian g++-mingw-w64-i686-posix).
# The posix thread model gives std::thread and std::mutex; the tests run
# under wine through the emulator that cmake/Windows.cmake sets up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZOZ7_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOZ7_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOZ7_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOZ7_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ZOZ7_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZOZ7_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ZOZ7_MINGW_TRIPLET}-objdump CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${ZOZ7_MINGW_TRIPLET}-dlltool CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ZOZ7_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages: the target's own, and a consumer's install prefix given in
# CMAKE_PREFIX_PATH (which the root path would otherwise hide).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
