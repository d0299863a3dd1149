# What zoz7.dll exports and imports, read from its PE tables with
# llvm-readobj, against the interface of each side: run as
#   cmake -DREADOBJ=<llvm-readobj> -DDLL=<zoz7.dll> -DTABLE=exports|imports
#         [-DRUNTIME=ucrt|msvcrt] -P dll_tables.cmake
# (RUNTIME: the C runtime the build links, ZOZ7_MSVC_RUNTIME; ucrt unless
# given).
# Every name outside the interface fails, named; so does one of the
# interface that is missing.
cmake_minimum_required(VERSION 3.25)

foreach(variable READOBJ DLL TABLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "dll_tables.cmake needs -D${variable}=...")
  endif()
endforeach()

# The six constructors and the four operations of each data class, in the
# Microsoft ABI's names.
set(materials Basic_Textured Complex Complex_Textured)
set(interface_exports)
foreach(m ${materials})
  set(data OL_${m}_Material_Data)
  list(APPEND interface_exports
    "??0OL_${m}_Material@@QAE@XZ"
    "??0${data}@@QAE@XZ"
    "?copy@${data}@@UBEPAVOL_Counted@@XZ"
    "?type@${data}@@UBE?AW4OL_Shader_Type@@XZ"
    "?diffuse_texture@${data}@@UBE?AVOL_Texture@@XZ"
    "?shade@${data}@@UBE?AUOL_RGBA@@PBUOL_Rendition@@PBUOL_Vector@@PBUOL_Point@@PBU2@PBUOL_Parameter@@H1@Z")
endforeach()

# From the host: the entities the library is built on (OL_Object's
# allocator, the base constructors and destructor, the base operations its
# vtables inherit, the texture handle and camera constructors' part it
# calls, the global object). Nothing else: no class of the host is imported
# as a whole, so neither its inline members nor its vftables and type
# information, which this ABI makes in every module that needs them, are
# taken from the host.
set(host_imports
  "??2OL_Object@@SAPAXI@Z"
  "??3OL_Object@@SAXPAX@Z"
  "??0OL_Material@@QAE@XZ"
  "??0OL_Material_Data@@QAE@XZ"
  "??1OL_Material_Data@@UAE@XZ"
  "??0OL_Shader_Data@@IAE@XZ"
  "?type@OL_Shader_Data@@UBE?AW4OL_Shader_Type@@XZ"
  "?shade_d@OL_Shader_Data@@UBE?AUOL_RGBA@@PBUOL_Rendition@@PBUOL_Vector@@PBUOL_Point_D@@PBU2@PBUOL_Parameter@@H1@Z"
  "??0OL_Texture@@QAE@XZ"
  "?allocate@OL_Camera@@IAEXABW4OL_Precision@@@Z"
  "VARUV")
set(kernel32_imports EnterCriticalSection LeaveCriticalSection DisableThreadLibraryCalls)
# The runtime pieces': what the /GS cookie is made of, and how a
# mismatch ends the process.
set(kernel32_allowed GetSystemTimeAsFileTime GetCurrentProcessId GetCurrentThreadId GetTickCount
    QueryPerformanceCounter IsProcessorFeaturePresent GetCurrentProcess TerminateProcess)
# From the C runtime, by DLL: pow, required, and the exception support
# (the frame handler, the throw, terminate, or the end of an exception
# leaving a noexcept function); from vcruntime140.dll also what the
# compiler calls on its own (a pure virtual call's handler, memcpy,
# memset), which msvcrt.dll lacks and the runtime pieces give instead.
if(NOT DEFINED RUNTIME)
  set(RUNTIME ucrt)
endif()
set(runtime_required pow)
if(RUNTIME STREQUAL "ucrt")
  set(runtime_dlls api-ms-win-crt-math-l1-1-0.dll vcruntime140.dll)
  set(runtime_allowed_api-ms-win-crt-math-l1-1-0.dll pow)
  set(runtime_allowed_vcruntime140.dll
    __CxxFrameHandler3 _CxxThrowException __std_terminate _purecall memcpy memset)
elseif(RUNTIME STREQUAL "msvcrt")
  set(runtime_dlls msvcrt.dll)
  set(runtime_allowed_msvcrt.dll pow __CxxFrameHandler3 _CxxThrowException "?terminate@@YAXXZ")
else()
  message(FATAL_ERROR "RUNTIME is ucrt or msvcrt, not ${RUNTIME}")
endif()

execute_process(COMMAND ${READOBJ} --coff-${TABLE} ${DLL}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READOBJ} could not read ${DLL}")
endif()
# The names hold no semicolons; lines become list elements.
string(REPLACE "\n" ";" lines "${listing}")

set(failures 0)
macro(fail text)
  message("FAIL: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

if(TABLE STREQUAL "exports")
  set(seen)
  set(name "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  Name: (.*)$")
      set(name "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  RVA: (.*)$")
      # An unused ordinal slot has no name and no address.
      if(NOT (name STREQUAL "" AND CMAKE_MATCH_1 STREQUAL "0x0"))
        message("export ${name}")
        if(name STREQUAL "")
          fail("an export without a name at ${CMAKE_MATCH_1}")
        elseif(NOT name IN_LIST interface_exports)
          fail("exported, but not part of the interface: ${name}")
        elseif(name IN_LIST seen)
          fail("exported twice: ${name}")
        endif()
        list(APPEND seen "${name}")
      endif()
    endif()
  endforeach()
  foreach(name IN LISTS interface_exports)
    if(NOT name IN_LIST seen)
      fail("not exported: ${name}")
    endif()
  endforeach()
elseif(TABLE STREQUAL "imports")
  set(dll "")
  set(seen_host)
  set(seen_kernel32)
  set(seen_runtime)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  Name: (.*)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
    elseif(line MATCHES "^  Symbol: (.*) \\([0-9]+\\)$")
      set(name "${CMAKE_MATCH_1}")
      message("import ${dll} ${name}")
      if(dll STREQUAL "ruvoz7.dll")
        if(name IN_LIST host_imports)
          list(APPEND seen_host "${name}")
        else()
          fail("imported from the host, but not part of its interface: ${name}")
        endif()
      elseif(dll STREQUAL "kernel32.dll")
        if(name IN_LIST kernel32_imports)
          list(APPEND seen_kernel32 "${name}")
        elseif(NOT name IN_LIST kernel32_allowed)
          fail("imported from KERNEL32, but not one of ${kernel32_imports} ${kernel32_allowed}: "
               "${name}")
        endif()
      elseif(dll IN_LIST runtime_dlls)
        if(name IN_LIST runtime_required)
          list(APPEND seen_runtime "${name}")
        endif()
        if(NOT name IN_LIST runtime_allowed_${dll})
          fail("imported from ${dll}, but not one of ${runtime_allowed_${dll}}: ${name}")
        endif()
      else()
        fail("imported from a DLL the library has no business with: ${dll} ${name}")
      endif()
    endif()
  endforeach()
  foreach(pair "seen_host;host_imports" "seen_kernel32;kernel32_imports"
               "seen_runtime;runtime_required")
    list(GET pair 0 seen_list)
    list(GET pair 1 wanted_list)
    foreach(name IN LISTS ${wanted_list})
      if(NOT name IN_LIST ${seen_list})
        fail("not imported: ${name}")
      endif()
    endforeach()
  endforeach()
else()
  message(FATAL_ERROR "TABLE is exports or imports, not ${TABLE}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${DLL}: ${failures} problem(s) with its ${TABLE}")
endif()
message("${DLL}: ${TABLE} are the interface")
