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
set(ZOZ7_LIB_TOOL llvm-lib-14 CACHE FILEPATH "Merges import libraries into one")
set(ZOZ7_READOBJ llvm-readobj-14 CACHE FILEPATH "Reads the import and export tables of the DLLs")

# What cmake/Windows.cmake and the CMakeLists read: the Microsoft ABI build,
# and where its platform pieces are.
set(ZOZ7_MSVC_ABI ON)
get_filename_component(ZOZ7_MSVC_PLATFORM "${CMAKE_CURRENT_LIST_DIR}/../../platform/windows/msvc"
                       ABSOLUTE)

# The C runtime the modules link, as a Microsoft toolchain chooses it: ucrt,
# the Universal C runtime of Visual Studio 2015 and later (the
# api-ms-win-crt-*.dll sets and vcruntime140.dll), or msvcrt, the system's
# old msvcrt.dll, for hosts built on that. The toolchain file reads it
# because the system headers differ with it.
set(ZOZ7_MSVC_RUNTIME ucrt CACHE STRING "The C runtime DLLs the modules link: ucrt or msvcrt")
set_property(CACHE ZOZ7_MSVC_RUNTIME PROPERTY STRINGS ucrt msvcrt)
if(NOT ZOZ7_MSVC_RUNTIME MATCHES "^(ucrt|msvcrt)$")
  message(FATAL_ERROR "ZOZ7_MSVC_RUNTIME is ucrt or msvcrt, not '${ZOZ7_MSVC_RUNTIME}'")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZOZ7_MSVC_RUNTIME)

# The stand-in system headers, after the compiler's own (stddef.h,
# stdint.h, emmintrin.h): the chosen runtime's first.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES
    ${ZOZ7_MSVC_PLATFORM}/include/${ZOZ7_MSVC_RUNTIME} ${ZOZ7_MSVC_PLATFORM}/include)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_C_STANDARD_INCLUDE_DIRECTORIES})

# No thread-safe statics: their guards are the compiler runtime's
# __Init_thread_* calls, which this build lacks (no module has such a
# static).
# /GS: stack cookies in every function with a local array or a local whose
# address is taken (the runtime pieces make the cookie and check it).
# Control Flow Guard: every indirect call has its target checked, and each
# image lists its valid targets for that check (-guard:cf below).
set(CMAKE_CXX_FLAGS_INIT
    "-fno-threadsafe-statics -fstack-protector-strong -Xclang -cfguard")

# No default libraries (the objects name the static runtime of the
# compiler's vendor): every module links the import libraries and runtime
# pieces of cmake/Windows.cmake. SafeSEH: every module's exception handlers
# are registered, as the loader of a 32-bit process requires (the table is
# the runtime pieces' load configuration's). Symbols stay in the .pdb beside
# the image, which names it without the build machine's folders.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-Xlinker -nodefaultlib -Xlinker -safeseh -Xlinker -guard:cf -Xlinker /pdbaltpath:%_PDB%")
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
