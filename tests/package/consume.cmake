# Builds the consumer example against an installed zoz7, the way a user
# would, and runs it: once through find_package(zoz7), once with pkg-config
# (not in the Microsoft C++ ABI, whose compile and link lines are the
# toolchain file's, which only CMake reads).
#
#   cmake -DZOZ7_BUILD_DIR=<a configured and built zoz7> -DZOZ7_WORK_DIR=<scratch>
#         -P tests/package/consume.cmake
#
# The compiler, build type, toolchain and emulator are those of the build.
cmake_minimum_required(VERSION 3.25)

foreach(required ZOZ7_BUILD_DIR ZOZ7_WORK_DIR)
  if(NOT ${required})
    message(FATAL_ERROR "${required} not given")
  endif()
endforeach()
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(expected "0.8125 0.6875 1 1\n")

function(read_cache name out)
  file(STRINGS ${ZOZ7_BUILD_DIR}/CMakeCache.txt line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^[^=]*=" "" value "${line}")
  # A list, as the cache holds it (file(STRINGS) escapes its semicolons).
  string(REPLACE "\\;" ";" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
# The compiler as the build found it (a toolchain file sets it uncached).
file(GLOB compiler_info ${ZOZ7_BUILD_DIR}/CMakeFiles/*/CMakeCXXCompiler.cmake)
list(GET compiler_info 0 compiler_info)
include(${compiler_info})
set(cxx ${CMAKE_CXX_COMPILER})
# clang for the Microsoft C++ ABI (cmake/toolchains/clang-msvc-i686.cmake).
set(msvc_abi OFF)
if(CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  set(msvc_abi ON)
endif()
read_cache(CMAKE_BUILD_TYPE build_type)
read_cache(CMAKE_GENERATOR generator)
read_cache(CMAKE_TOOLCHAIN_FILE toolchain)
read_cache(CMAKE_CROSSCOMPILING_EMULATOR emulator)
read_cache(CMAKE_INSTALL_LIBDIR libdir)
read_cache(CMAKE_INSTALL_BINDIR bindir)
read_cache(ZOZ7_READOBJ readobj)
read_cache(ZOZ7_MSVC_RUNTIME msvc_runtime)
read_cache(ZOZ7_MSVC_IMPORT_LIBRARIES msvc_import_libraries)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

set(prefix ${ZOZ7_WORK_DIR}/prefix)
file(REMOVE_RECURSE ${ZOZ7_WORK_DIR})
run(${CMAKE_COMMAND} --install ${ZOZ7_BUILD_DIR} --prefix ${prefix})
# The cache holds the licence's folder only when it was given.
read_cache(CMAKE_INSTALL_DOCDIR docdir)
if(NOT docdir)
  read_cache(CMAKE_INSTALL_DATAROOTDIR docdir)
  set(docdir ${docdir}/doc/zoz7)
endif()
if(NOT EXISTS ${prefix}/${docdir}/LICENSE)
  message(FATAL_ERROR "the package does not carry its licence: no ${prefix}/${docdir}/LICENSE")
endif()

# The tools the build made (none in the package presets) are installed and
# answer --version from the prefix alone, as a user on the path would run
# them: no LD_LIBRARY_PATH, nothing of the build tree.
function(check_installed_tools)
  file(STRINGS ${prefix}/${libdir}/cmake/zoz7/zoz7ConfigVersion.cmake version
       REGEX "^set\\(PACKAGE_VERSION \"")
  string(REGEX REPLACE "^set\\(PACKAGE_VERSION \"([^\"]*)\".*" "\\1" version "${version}")
  set(suffix)
  if(emulator)
    set(suffix .exe)
  endif()
  set(checked)
  foreach(tool zoz7-shade zoz7-preview)
    if(NOT EXISTS ${ZOZ7_BUILD_DIR}/bin/${tool}${suffix})
      continue()
    endif()
    set(installed ${prefix}/${bindir}/${tool}${suffix})
    if(NOT EXISTS ${installed})
      message(FATAL_ERROR "${tool} was built but not installed: no ${installed}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${launch}
                            ${installed} --version
                    OUTPUT_VARIABLE said ERROR_VARIABLE error RESULT_VARIABLE result)
    string(REPLACE "\r\n" "\n" said "${said}")
    if(NOT result EQUAL 0 OR NOT said STREQUAL "${tool} ${version}\n")
      message(FATAL_ERROR "the installed ${tool} --version printed '${said}' (exit ${result}), "
                          "not '${tool} ${version}'\n${error}")
    endif()
    list(APPEND checked ${tool})
  endforeach()
  if(checked)
    message(STATUS "installed and run from ${prefix}/${bindir}: ${checked}")
  endif()
endfunction()

# zoz7-check, which every Windows build installs with its data, runs from
# the installation as a vendor runs it beside the host: every line passes
# against the installed stand-in host. The mingw-w64 stand-in imports
# libstdc++-6.dll, which the package leaves to a host to bring (a real host
# ships its own): the copy the pkg-config program was given is on wine's
# path for it.
function(check_installed_check)
  if(NOT EXISTS ${ZOZ7_BUILD_DIR}/bin/zoz7-check.exe)
    return()
  endif()
  read_cache(CMAKE_INSTALL_DATAROOTDIR datadir)
  foreach(file ${bindir}/zoz7-check.exe ${datadir}/zoz7/check/zoz7-check.data)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "zoz7-check was built but ${prefix}/${file} was not installed")
    endif()
  endforeach()
  if(EXISTS ${ZOZ7_WORK_DIR}/pkg-config/libstdc++-6.dll)
    string(REPLACE "/" "\\" runtime_dir "Z:${ZOZ7_WORK_DIR}/pkg-config")
    set(ENV{WINEPATH} "${runtime_dir}")
  endif()
  run(${CMAKE_COMMAND} -DCHECK=${prefix}/${bindir}/zoz7-check.exe -DEMULATOR=${emulator}
      -DJSON=${ZOZ7_WORK_DIR}/check.json -DEXPECT=pass
      -P ${source_dir}/tools/check/tests/run_check.cmake)
  message(STATUS "installed and run from ${prefix}/${bindir}: zoz7-check")
endfunction()

# How the example runs: under the build's emulator, with the installed DLLs
# (and the compiler's runtime beside them) on wine's path; natively, as is.
set(launch)
if(emulator)
  string(REPLACE "/" "\\" dll_dir "Z:${prefix}/${bindir}")
  set(launch ${CMAKE_COMMAND} -E env "WINEPATH=${dll_dir}" ${emulator})
endif()

# ---- What a Windows (GNU) package holds ---------------------------------------------
# Its binaries carry no debug information and no folder of this machine, and
# the GNU runtime DLLs beside them are the ones they import: those zoz7.dll,
# the tools and the runtime DLLs themselves import, all of them, and no other
# (the stand-in host takes the C++ runtime of the program that loads it, so
# it is no reason to ship libstdc++-6.dll).
function(check_windows_package)
  read_cache(CMAKE_OBJDUMP objdump)
  file(GLOB binaries ${prefix}/${bindir}/*.dll ${prefix}/${bindir}/*.exe)
  set(gnu_runtime "^lib(gcc_s_.*|stdc\\+\\+-[0-9]+|winpthread-[0-9]+)\\.dll$")
  set(machine_paths)
  foreach(path ${source_dir} ${ZOZ7_BUILD_DIR})
    string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" path "${path}")
    list(APPEND machine_paths "${path}")
  endforeach()
  list(JOIN machine_paths "|" machine_paths)
  set(problems)
  set(installed)
  set(wanted)
  foreach(binary IN LISTS binaries)
    get_filename_component(name ${binary} NAME)
    string(TOLOWER "${name}" name)
    list(APPEND installed ${name})
    execute_process(COMMAND ${objdump} -h -p ${binary}
      OUTPUT_VARIABLE headers RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${objdump} cannot read ${binary}")
    endif()
    if(headers MATCHES "[ \t](\\.debug_[a-z_]+)")
      list(APPEND problems "${name} carries debug information (${CMAKE_MATCH_1})")
    endif()
    file(STRINGS ${binary} found REGEX "${machine_paths}" LIMIT_COUNT 1)
    if(found)
      list(APPEND problems "${name} holds a folder of this machine: ${found}")
    endif()
    if(name STREQUAL "zoz7.dll" OR name MATCHES "\\.exe$" OR name MATCHES "${gnu_runtime}")
      string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
      foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" import "${import}")
        string(TOLOWER "${import}" import)
        if(import MATCHES "${gnu_runtime}")
          list(APPEND wanted ${import})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(name IN LISTS installed)
    if(name MATCHES "${gnu_runtime}" AND NOT name IN_LIST wanted)
      list(APPEND problems "${name} is installed, but nothing installed needs it")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES wanted)
  foreach(name IN LISTS wanted)
    if(NOT name IN_LIST installed)
      list(APPEND problems "${name} is needed, but not installed")
    endif()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " problems)
    message(FATAL_ERROR "the installed ${prefix}/${bindir}:\n  ${problems}")
  endif()
  list(JOIN installed " " installed)
  message(STATUS "installed, stripped and free of this machine's folders: ${installed}")
endfunction()
if(emulator AND NOT msvc_abi)
  check_windows_package()
endif()

# ---- find_package ------------------------------------------------------------------
set(configure -S ${source_dir}/examples/consumer -B ${ZOZ7_WORK_DIR}/cmake -G ${generator}
    -DCMAKE_BUILD_TYPE=${build_type} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${cxx})
if(toolchain)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${toolchain})
endif()
if(emulator)
  list(APPEND configure -DCMAKE_CROSSCOMPILING_EMULATOR=${emulator})
endif()
if(msvc_abi)
  # That target has no SDK here: the C runtime DLLs' and kernel32's import
  # libraries and the runtime pieces (a program's entry point among them)
  # are what a Microsoft toolchain links into every program by default, and
  # the zoz7 build made them from platform/windows/msvc/. They go in as the
  # toolchain's default libraries, not as part of the package: zoz7's
  # targets name what zoz7 is, and a real toolchain brings its own. The
  # program links the build's C runtime (ZOZ7_MSVC_RUNTIME), as its host
  # would.
  set(sdk_libraries)
  foreach(library ${ZOZ7_BUILD_DIR}/lib/zoz7_msvc_runtime.lib ${msvc_import_libraries})
    if(NOT EXISTS ${library})
      message(FATAL_ERROR "${library} does not exist: build zoz7 first")
    endif()
    string(APPEND sdk_libraries " \"${library}\"")
  endforeach()
  string(STRIP "${sdk_libraries}" sdk_libraries)
  list(APPEND configure "-DCMAKE_CXX_STANDARD_LIBRARIES=${sdk_libraries}"
       -DZOZ7_MSVC_RUNTIME=${msvc_runtime})
endif()
run(${CMAKE_COMMAND} ${configure})
run(${CMAKE_COMMAND} --build ${ZOZ7_WORK_DIR}/cmake)
# Run with nothing but what the build put beside the program, as on a
# machine that has no zoz7 of its own.
run(${CMAKE_COMMAND} -E env --unset=WINEPATH
    ${CMAKE_CTEST_COMMAND} --test-dir ${ZOZ7_WORK_DIR}/cmake --output-on-failure)

if(msvc_abi)
  # What is installed is what the msvc preset's tests check: zoz7.dll's
  # tables are still its interface with the host and the C runtime DLL.
  foreach(table exports imports)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -DREADOBJ=${readobj} -DDLL=${prefix}/${bindir}/zoz7.dll
              -DTABLE=${table} -DRUNTIME=${msvc_runtime}
              -P ${source_dir}/tests/msvc/dll_tables.cmake
      OUTPUT_VARIABLE listing ERROR_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the installed zoz7.dll's ${table}:\n${listing}")
    endif()
  endforeach()
  # And what Windows enforces, on the installed DLLs and the program built
  # on them (tests/msvc/image_checks.cmake).
  read_cache(CMAKE_OBJDUMP objdump)
  file(GLOB images ${prefix}/${bindir}/*.dll)
  file(GLOB_RECURSE programs ${ZOZ7_WORK_DIR}/cmake/*.exe)
  list(APPEND images ${programs})
  list(JOIN images "|" images)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DREADOBJ=${readobj} -DOBJDUMP=${objdump} "-DIMAGES=${images}"
            "-DFORBIDDEN=${source_dir}|${ZOZ7_BUILD_DIR}" -P ${source_dir}/tests/msvc/image_checks.cmake
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed images:\n${listing}")
  endif()
  message(STATUS "built against ${prefix} with find_package: ${expected}"
                 "the installed zoz7.dll's exports and imports are its interface; the images "
                 "have their SafeSEH tables, /GS cookies and guard tables, and no folder of "
                 "this machine")
  check_installed_check()
  return()
endif()

# ---- pkg-config ----------------------------------------------------------------------
find_program(pkg_config NAMES pkg-config pkgconf REQUIRED)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_LIBDIR=${prefix}/${libdir}/pkgconfig"
          ${pkg_config} --cflags --libs zoz7
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know zoz7")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(program ${ZOZ7_WORK_DIR}/pkg-config/shade_one)
if(emulator)
  string(APPEND program .exe)
endif()
file(MAKE_DIRECTORY ${ZOZ7_WORK_DIR}/pkg-config)
if(emulator)
  # A MinGW program brings its own C++ runtime (examples/consumer).
  execute_process(COMMAND ${cxx} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE program_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(COPY ${program_runtime} DESTINATION ${ZOZ7_WORK_DIR}/pkg-config)
endif()
run(${cxx} -std=c++17 ${source_dir}/examples/consumer/main.cpp ${flags} -o ${program})
if(NOT emulator)
  # The flags carry the rpath: the program runs as built, with no
  # LD_LIBRARY_PATH to find the libraries by.
  set(launch ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH)
endif()
execute_process(COMMAND ${launch} ${program} OUTPUT_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "the pkg-config build printed '${output}' (exit ${result}), "
                      "not '${expected}'")
endif()
message(STATUS "built against ${prefix} with find_package and with pkg-config: ${output}")
check_installed_tools()
check_installed_check()
