# Cross build for 32-bit Windows in the Microsoft C++ ABI, the host's own,
# with Debian's clang-14 and lld-link. There is no Windows SDK and no
# standard library for this target: platform/windows/msvc/ gives the few
# system headers the code includes, the .def files of the DLLs it calls
# (cmake/Windows.cmake makes the import libraries) and the runtime pieces
# that the C runtime DLL does not export. The tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZOZ7_MSVC_TARGET i686-pc-windows-msvc)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${ZOZ7_MSVC_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${ZOZ7_MSVC_TARGET})
set(CMAKE_LINKER lld-link-14 CACHE FILEPATH "")
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_OBJDUMP llvm-objdump-14 CACHE FILEPATH "")
set(CMAKE_DLLTOOL llvm-dlltool-14 CACHE FILEPATH "")
set(ZOZ7_READOBJ llvm-readobj-14 CACHE FILEPATH "Reads the import and export tables of the DLLs")

# What cmake/Windows.cmake and the CMakeLists read: the Microsoft ABI build,
# and where its platform pieces are.
set(ZOZ7_MSVC_ABI ON)
get_filename_component(ZOZ7_MSVC_PLATFORM "${CMAKE_CURRENT_LIST_DIR}/../../platform/windows/msvc"
                       ABSOLUTE)

# The stand-in system headers, after the compiler's own (stddef.h,
# stdint.h, emmintrin.h).
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${ZOZ7_MSVC_PLATFORM}/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${ZOZ7_MSVC_PLATFORM}/include)

# No thread-safe statics: their guards are the compiler runtime's
# __Init_thread_* calls, which this build lacks (no module has such a
# static).
set(CMAKE_CXX_FLAGS_INIT "-fno-threadsafe-statics")

# No default libraries (the objects name the static runtime of the
# compiler's vendor): every module links the import libraries and runtime
# pieces of cmake/Windows.cmake. SafeSEH: every module's exception handlers
# are registered, as the loader of a 32-bit process requires.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Xlinker -nodefaultlib -Xlinker -safeseh")
endforeach()
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")

# Checking the compiler cannot link a program yet: the import libraries are
# made by the project.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
