# Windows builds: DLL names as the host expects them, what the library takes
# from the C runtime, the compiler's runtime DLLs beside the programs, and,
# when cross-compiling, wine as the emulator that runs the tests.

# What the material library links from the platform beyond the host: on
# Windows, the C runtime DLL's pow and how the compiler's runtime is linked.
add_library(zoz7_runtime INTERFACE)
if(NOT WIN32)
  return()
endif()

# ruvoz7.dll and zoz7.dll, as on the host's machine; the import libraries
# keep the usual lib*.dll.a names, so -lzoz7 finds them.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

if(MINGW)
  # pow is the C runtime DLL's, msvcrt.dll's, which the host process has
  # loaded: mingw-w64 would otherwise link a pow of its own (as into the
  # host's code), whose last bits differ from the Linux build's. Its msvcrt
  # import library only carries pow's import slot, so the call goes through
  # an import library of our own, ahead of mingw's libraries.
  set(runtime_pow_def ${PROJECT_SOURCE_DIR}/platform/windows/msvcrt_pow.def)
  set(runtime_pow_lib ${CMAKE_BINARY_DIR}/platform/libzoz7_msvcrt_pow.a)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/platform)
  execute_process(
    COMMAND ${CMAKE_DLLTOOL} -d ${runtime_pow_def} -l ${runtime_pow_lib}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CMAKE_DLLTOOL} could not make ${runtime_pow_lib}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${runtime_pow_def})
  # Every program of the build takes the same pow as the library, so that
  # tests compare the library's powers with the very function it calls.
  link_libraries(${runtime_pow_lib})
  # libstdc++ goes in whole (the library uses its personality routine and
  # type-info classes, nothing else). libgcc stays shared: a host exception
  # thrown in ruvoz7.dll unwinds through zoz7.dll into the caller, and with
  # DWARF unwinding every module must register its frames with the one
  # unwinder of the process, the host's libgcc_s_dw2-1.dll.
  target_link_libraries(zoz7_runtime INTERFACE -static-libstdc++)

  # The host and the test programs keep the compiler's runtime shared.
  set(ZOZ7_MINGW_RUNTIME)
  foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      file(REAL_PATH "${path}" path)
      list(APPEND ZOZ7_MINGW_RUNTIME "${path}")
    endif()
  endforeach()
  if(ZOZ7_MINGW_RUNTIME)
    file(COPY ${ZOZ7_MINGW_RUNTIME} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
  option(ZOZ7_INSTALL_MINGW_RUNTIME
    "Install beside zoz7.dll the compiler's runtime DLLs it and the tools import" ON)
  # What is installed carries no debug information and no folder of this
  # machine: every binary is stripped as it is installed, as by
  # cmake --install --strip. The build tree keeps its debug information.
  option(ZOZ7_INSTALL_STRIP "Strip the binaries as they are installed" ON)
  if(ZOZ7_INSTALL_STRIP)
    install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
  endif()
endif()

if(ZOZ7_MSVC_ABI)
  # The Microsoft C++ ABI build (cmake/toolchains/clang-msvc-i686.cmake) has
  # no SDK: the import libraries of the DLLs its modules call are made from
  # the .def files in platform/windows/msvc/. The host's is the library's
  # strict view of ruvoz7.dll, so anything else the library asked of the host
  # would not link. The C runtime is the toolchain's ZOZ7_MSVC_RUNTIME: the
  # Universal C runtime's sets (one import library, as the SDK's ucrt.lib)
  # and vcruntime140.dll, or msvcrt.dll.
  set(ZOZ7_IMPORT_LIBRARY_DIR ${CMAKE_BINARY_DIR}/platform)
  file(MAKE_DIRECTORY ${ZOZ7_IMPORT_LIBRARY_DIR})
  # zoz7_import_library(<name> <def>...): <name>_imports.lib for the DLLs of
  # the .def files.
  function(zoz7_import_library name)
    set(parts)
    foreach(def IN LISTS ARGN)
      get_filename_component(dll ${def} NAME_WE)
      set(lib ${ZOZ7_IMPORT_LIBRARY_DIR}/${dll}_imports.lib)
      execute_process(
        COMMAND ${CMAKE_DLLTOOL} -m i386 -k -d ${def} -l ${lib}
        RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "${CMAKE_DLLTOOL} could not make ${lib} from ${def}")
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
      list(APPEND parts ${lib})
    endforeach()
    set(lib ${ZOZ7_IMPORT_LIBRARY_DIR}/${name}_imports.lib)
    if(NOT parts STREQUAL lib)
      execute_process(COMMAND ${ZOZ7_LIB_TOOL} /out:${lib} ${parts} RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ZOZ7_LIB_TOOL} could not make ${lib}")
      endif()
      file(REMOVE ${parts})
    endif()
  endfunction()
  zoz7_import_library(kernel32 ${ZOZ7_MSVC_PLATFORM}/kernel32.def)
  zoz7_import_library(ruvoz7 ${ZOZ7_MSVC_PLATFORM}/ruvoz7.def)
  set(ZOZ7_HOST_INTERFACE_LIBRARY ${ZOZ7_IMPORT_LIBRARY_DIR}/ruvoz7_imports.lib)

  # What the runtime DLLs do not export, linked into every module.
  if(ZOZ7_MSVC_RUNTIME STREQUAL "msvcrt")
    zoz7_import_library(msvcrt ${ZOZ7_MSVC_PLATFORM}/msvcrt.def)
    set(msvc_runtime_libraries msvcrt_imports.lib)
    set(msvc_runtime_sources ${ZOZ7_MSVC_PLATFORM}/runtime/msvcrt_support.cpp
                             ${ZOZ7_MSVC_PLATFORM}/runtime/msvcrt_start.cpp)
  else()
    file(GLOB ucrt_defs CONFIGURE_DEPENDS ${ZOZ7_MSVC_PLATFORM}/ucrt/*.def)
    zoz7_import_library(ucrt ${ucrt_defs})
    zoz7_import_library(vcruntime140 ${ZOZ7_MSVC_PLATFORM}/vcruntime140.def)
    set(msvc_runtime_libraries ucrt_imports.lib vcruntime140_imports.lib)
    set(msvc_runtime_sources ${ZOZ7_MSVC_PLATFORM}/runtime/ucrt_start.cpp)
  endif()
  list(TRANSFORM msvc_runtime_libraries PREPEND ${ZOZ7_IMPORT_LIBRARY_DIR}/)
  list(APPEND msvc_runtime_libraries ${ZOZ7_IMPORT_LIBRARY_DIR}/kernel32_imports.lib)
  add_library(zoz7_msvc_runtime STATIC
    ${ZOZ7_MSVC_PLATFORM}/runtime/runtime.cpp
    ${ZOZ7_MSVC_PLATFORM}/runtime/dll_entry.cpp
    ${ZOZ7_MSVC_PLATFORM}/runtime/program_entry.cpp
    ${ZOZ7_MSVC_PLATFORM}/runtime/load_config.cpp
    ${ZOZ7_MSVC_PLATFORM}/runtime/security.cpp
    ${msvc_runtime_sources})
  target_link_libraries(zoz7_msvc_runtime
    PRIVATE zoz7_warnings
    INTERFACE ${msvc_runtime_libraries})
  target_link_libraries(zoz7_runtime INTERFACE zoz7_msvc_runtime)
  # What a Microsoft toolchain links into every program by default, with the
  # runtime pieces, as a program built on the package takes them
  # (tests/package/consume.cmake).
  set(ZOZ7_MSVC_IMPORT_LIBRARIES ${msvc_runtime_libraries} CACHE INTERNAL
    "The runtime DLLs' and kernel32's import libraries")
endif()

set(wine_run ${CMAKE_BINARY_DIR}/wine-run)
if(CMAKE_CROSSCOMPILING AND (NOT CMAKE_CROSSCOMPILING_EMULATOR OR
                             CMAKE_CROSSCOMPILING_EMULATOR STREQUAL wine_run))
  find_program(ZOZ7_WINE wine)
  find_program(ZOZ7_WINESERVER NAMES wineserver wineserver32
    PATHS /usr/lib/wine /usr/lib/i386-linux-gnu/wine)
  if(ZOZ7_WINE AND ZOZ7_WINESERVER)
    set(ZOZ7_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${wine_run} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run} CACHE FILEPATH
      "Runs this build's Windows programs (tests, the consumer example)")
  elseif(ZOZ7_BUILD_TESTS)
    # Test discovery runs each test program as it is built.
    message(FATAL_ERROR "The Windows tests run under wine, which is not installed: install "
                        "wine and wine32, set CMAKE_CROSSCOMPILING_EMULATOR, or configure with "
                        "-DZOZ7_BUILD_TESTS=OFF")
  endif()
endif()
