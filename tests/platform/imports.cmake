# What the built material library imports, checked against what its
# platform offers. A DLL with one import its host process cannot resolve does
# not load at all, so every import must be one of:
#   from the host, the entities the host's interface offers (and the ABI's
#     own data for its classes: their vtables and type information);
#   from Windows, the global lock's two calls and DisableThreadLibraryCalls;
#   from the C runtime, pow and the ABI's exception support;
# and, for a GNU-ABI build, the fixed set its compiler's runtime start-up
# needs, listed below with the reason for each group.
#
#   cmake -DLIBRARY=<file> -DFORMAT=elf|pe-gnu -DTOOLS=<nm or objdump>
#         -DCXXFILT=<c++filt> -P imports.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required LIBRARY FORMAT TOOLS CXXFILT)
  if(NOT ${required})
    message(FATAL_ERROR "${required} not given")
  endif()
endforeach()

# ---- What may be imported, as demangled names (full-match regexes) ----------

# The host's interface. The operator new takes the target's size_t.
set(host_entities
  "OL_Object::operator new\\(unsigned (int|long)\\)"
  "OL_Object::operator delete\\(void\\*\\)"
  "OL_Material::OL_Material\\(\\)"
  "OL_Material_Data::OL_Material_Data\\(\\)"
  "OL_Material_Data::~OL_Material_Data\\(\\)"
  "OL_Shader_Data::OL_Shader_Data\\(\\)"
  "OL_Shader_Data::type\\(\\) const"
  "OL_Shader_Data::shade_d\\(OL_Rendition const\\*, OL_Vector const\\*, OL_Point_D const\\*, OL_RGBA const\\*, OL_Parameter const\\*, int, OL_Vector const\\*\\) const"
  "OL_Texture::OL_Texture\\(\\)"
  "OL_Camera::allocate\\(OL_Precision const&\\)"
  "VARUV"
  "(vtable|typeinfo|typeinfo name) for OL_(Object|Counted|Shader_Data|Material_Data|Texture_Data|Light_Data|Camera_Data)")
set(windows_calls EnterCriticalSection LeaveCriticalSection DisableThreadLibraryCalls)
set(runtime_math pow)
# Cleanups that a host exception unwinds through, and the type information
# of the library's classes.
set(exception_support
  "_Unwind_Resume" "__gxx_personality_v0" "std::terminate\\(\\)" "__cxa_call_terminate"
  "vtable for __cxxabiv1::__(si_|vmi_)?class_type_info")

# ---- The imports, by module ---------------------------------------------------

function(demangle names out)
  if(NOT names)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # The names as arguments, one demangled name a line back: no file to
  # leave behind in whatever folder the script runs in.
  execute_process(COMMAND ${CXXFILT} ${names}
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed")
  endif()
  string(STRIP "${text}" text)
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(unexpected)
set(listing)
# check(<module> <allowed regexes...>): every import of the module (in the
# variable imports_<module>) must match one of the allowed.
function(check module)
  set(allowed ${ARGN})
  foreach(name IN LISTS imports_${module})
    set(ok FALSE)
    foreach(pattern IN LISTS allowed)
      if(name MATCHES "^(${pattern})$")
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(ok)
      string(APPEND listing "  ok          ${module}: ${name}\n")
    else()
      string(APPEND listing "  UNEXPECTED  ${module}: ${name}\n")
      list(APPEND unexpected "${module}: ${name}")
    endif()
  endforeach()
  set(listing "${listing}" PARENT_SCOPE)
  set(unexpected "${unexpected}" PARENT_SCOPE)
endfunction()

if(FORMAT STREQUAL "elf")
  # An ELF import names no library: one list for all. The startup files add
  # weak references that resolve to nothing when absent.
  execute_process(COMMAND ${TOOLS} -D --undefined-only ${LIBRARY}
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOLS} cannot read ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[Uw] [^\n]+" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[Uw] ([^@]+)(@.*)?$" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  demangle("${names}" imports_all)
  check(all ${host_entities} ${windows_calls} ${runtime_math} ${exception_support}
    "__cxa_finalize" "__gmon_start__" "_ITM_deregisterTMCloneTable" "_ITM_registerTMCloneTable")
elseif(FORMAT STREQUAL "pe-gnu")
  execute_process(COMMAND ${TOOLS} -p ${LIBRARY}
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOLS} cannot read ${LIBRARY}")
  endif()
  string(REGEX REPLACE ".*The Import Tables[^\n]*\n" "" text "${text}")
  string(REGEX REPLACE "\n(There is an export table|The Export Tables).*" "" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(modules)
  set(module)
  foreach(line IN LISTS lines)
    if(line MATCHES "DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" module)
      string(REPLACE "." "_" module "${module}")
      list(APPEND modules ${module})
    elseif(module AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)")
      list(APPEND raw_${module} "${CMAKE_MATCH_1}")
    elseif(module AND line MATCHES "^\t[0-9a-f]+\t +<none> +([0-9a-f]+)")
      list(APPEND raw_${module} "ordinal ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES modules)
  foreach(m IN LISTS modules)
    demangle("${raw_${m}}" imports_${m})
  endforeach()

  check(ruvoz7_dll ${host_entities})
  # mingw-w64's DLL start-up: frame registration with the process's unwinder
  # (GetModuleHandleA, GetProcAddress, LoadLibraryA, FreeLibrary), runtime
  # pseudo-relocations (VirtualProtect, VirtualQuery, GetLastError), the
  # start-up lock (Sleep, the critical-section calls) and the C++ runtime's
  # text conversions.
  check(kernel32_dll ${windows_calls}
    DeleteCriticalSection InitializeCriticalSection FreeLibrary GetLastError
    GetModuleHandleA GetModuleHandleW GetProcAddress LoadLibraryA Sleep
    VirtualProtect VirtualQuery IsDBCSLeadByteEx MultiByteToWideChar WideCharToMultiByte)
  # The same start-up's initialiser and exit tables and its error report,
  # and what libstdc++'s exception support, linked in, calls.
  check(msvcrt_dll ${runtime_math}
    __mb_cur_max _amsg_exit _errno _initterm _iob _lock _unlock abort atoi calloc fputc fputs
    free fwrite localeconv malloc memcpy memset realloc setlocale strchr strcmp strerror strlen
    strncmp vfprintf wcslen)
  # The process's one DWARF unwinder, which a host exception crossing the
  # library needs, and the thread-local data of libstdc++'s exception support.
  check(libgcc_s_dw2-1_dll "_Unwind_[A-Za-z_]+" __register_frame_info __deregister_frame_info
    __emutls_get_address)
  # The lock of libstdc++'s emergency exception pool.
  check(libwinpthread-1_dll "pthread_mutex_(init|destroy|lock|unlock)")
  foreach(m IN LISTS modules)
    if(NOT m MATCHES "^(ruvoz7|kernel32|msvcrt|libgcc_s_dw2-1|libwinpthread-1)_dll$")
      foreach(name IN LISTS imports_${m})
        string(APPEND listing "  UNEXPECTED  ${m}: ${name}\n")
        list(APPEND unexpected "${m}: ${name}")
      endforeach()
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown FORMAT ${FORMAT}")
endif()

message(STATUS "imports of ${LIBRARY}:\n${listing}")
if(unexpected)
  string(REPLACE ";" "\n  " unexpected "${unexpected}")
  message(FATAL_ERROR "imports its platform does not offer:\n  ${unexpected}")
endif()
