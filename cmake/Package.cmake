# Installing zoz7 for others to build on: the headers under include/zoz7
# (host/, core/ and materials/<m>/ as in the sources), the two libraries,
# a CMake package (find_package(zoz7) gives zoz7::zoz7, and the stand-in host
# as zoz7::host) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZOZ7_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zoz7 CACHE STRING
  "Where the CMake package files go, under the prefix")
mark_as_advanced(ZOZ7_INSTALL_CMAKEDIR)

set_target_properties(zoz7_host PROPERTIES EXPORT_NAME host)
set_target_properties(zoz7_core PROPERTIES EXPORT_NAME core)
set_target_properties(zoz7_arithmetic PROPERTIES EXPORT_NAME arithmetic)
if(UNIX AND NOT APPLE)
  # libzoz7 finds the host library installed beside it.
  set_target_properties(zoz7 PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS zoz7 zoz7_host zoz7_core zoz7_arithmetic
  EXPORT zoz7Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(include_dir ${CMAKE_INSTALL_INCLUDEDIR}/zoz7)
set(stand_in_exclude)
if(ZOZ7_MSVC_ABI)
  # This build's ruvoz7 is platform/windows/msvc/host's, whose fixtures
  # header takes the place of host/stand_in/'s under the same name.
  set(stand_in_exclude PATTERN "stand_in" EXCLUDE)
  install(FILES ${ZOZ7_MSVC_PLATFORM}/host/stand_in.h DESTINATION ${include_dir}/host/stand_in)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host ${PROJECT_SOURCE_DIR}/core
                  ${PROJECT_SOURCE_DIR}/materials
  DESTINATION ${include_dir}
  FILES_MATCHING PATTERN "*.h"
  # What the stand-in keeps to itself, the test suites, and the field
  # tables and list of materials, which only the tools and tests read.
  PATTERN "registry.h" EXCLUDE
  PATTERN "tests" EXCLUDE
  PATTERN "fields.h" EXCLUDE
  PATTERN "list.h" EXCLUDE
  ${stand_in_exclude})

# The GNU runtime DLLs installed beside zoz7.dll, each because an installed
# binary imports it, and stripped like the binaries (cmake/Windows.cmake):
#   libgcc_s_dw2-1.dll (libgcc_s_seh-1.dll on 64-bit): zoz7.dll's. The
#     process's one unwinder, with which every module registers its frames,
#     so that a host exception unwinds through zoz7.dll; libstdc++ is linked
#     into zoz7.dll, libgcc cannot be.
#   libwinpthread-1.dll: zoz7.dll's (the lock of the emergency exception
#     pool of the libstdc++ linked in) and libgcc_s_dw2-1.dll's.
#   libstdc++-6.dll: only with the tools, which import it. zoz7.dll does
#     not; the stand-in host shares the C++ runtime of the program that
#     loads it, which brings its own (examples/consumer).
set(ZOZ7_RUNTIME_DLL_NAMES)
if(MINGW AND ZOZ7_INSTALL_MINGW_RUNTIME)
  set(runtime_needed libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  if(ZOZ7_BUILD_TOOLS)
    list(APPEND runtime_needed libstdc++-6.dll)
  endif()
  foreach(dll IN LISTS ZOZ7_MINGW_RUNTIME)
    get_filename_component(name ${dll} NAME)
    if(name IN_LIST runtime_needed)
      install(FILES ${dll} DESTINATION ${CMAKE_INSTALL_BINDIR})
      install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
          execute_process(COMMAND \"${CMAKE_STRIP}\"
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
            COMMAND_ERROR_IS_FATAL ANY)
        endif()")
      list(APPEND ZOZ7_RUNTIME_DLL_NAMES ${name})
    endif()
  endforeach()
endif()

# The licence goes wherever the headers and libraries go.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT zoz7Targets NAMESPACE zoz7:: DESTINATION ${ZOZ7_INSTALL_CMAKEDIR})
# The packages the exported targets name (host/CMakeLists.txt).
set(ZOZ7_PACKAGE_DEPENDENCIES)
if(NOT ZOZ7_MSVC_ABI)
  set(ZOZ7_PACKAGE_DEPENDENCIES Threads)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/package/zoz7Config.cmake.in
  ${PROJECT_BINARY_DIR}/package/zoz7Config.cmake
  INSTALL_DESTINATION ${ZOZ7_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/zoz7ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/zoz7Config.cmake
              ${PROJECT_BINARY_DIR}/package/zoz7ConfigVersion.cmake
  DESTINATION ${ZOZ7_INSTALL_CMAKEDIR})

# pkg-config: relative to the file's own place, so that any --prefix given
# to cmake --install holds; the compile flags are the arithmetic ones the
# library's headers insist on.
file(RELATIVE_PATH ZOZ7_PC_PREFIX
  /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZOZ7_PC_PREFIX "${ZOZ7_PC_PREFIX}")
set(ZOZ7_PC_CFLAGS
  "$<JOIN:$<TARGET_PROPERTY:zoz7_arithmetic,INTERFACE_COMPILE_OPTIONS>, >")
# A program linked with these flags finds the libraries where they are
# installed, without LD_LIBRARY_PATH (a Windows program finds the DLLs
# beside it instead).
set(ZOZ7_PC_RPATH)
if(NOT WIN32)
  set(ZOZ7_PC_RPATH " -Wl,-rpath,\${libdir}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/zoz7.pc.in
  ${PROJECT_BINARY_DIR}/package/zoz7.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/package/zoz7.pc
  INPUT ${PROJECT_BINARY_DIR}/package/zoz7.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/package/zoz7.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
