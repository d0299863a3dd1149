# What the 32-bit Windows loader enforces and wine does not, read from the
# built images: run as
#   cmake -DREADOBJ=<llvm-readobj> -DOBJDUMP=<llvm-objdump> -DIMAGES=<image>|<image>... | -DDIR=<folder>
#         [-DFORBIDDEN=<folder>|<folder>...] [-DEXPECT=<kind>|<kind>...] -P image_checks.cmake
# Each image must
#   - be DYNAMIC_BASE and NX_COMPAT, and have a load configuration (seh);
#   - if its code registers an exception handler (a node linked at %fs:0,
#     or a thunk that jumps to the C runtime's frame handler), not be NO_SEH,
#     and list every such handler in its SafeSEH table (seh);
#   - point its load configuration at the /GS cookie that its protected
#     functions read, and have its entry point, unprotected, make the cookie
#     before it calls anything else (cookie);
#   - if marked GUARD_CF, have the check pointer and function table (cfg);
#   - hold none of the FORBIDDEN folders, the build machine's (path).
# With EXPECT, the kinds of failure listed there are what must happen, no
# more and no fewer: how the test shows it catches what it is for.
cmake_minimum_required(VERSION 3.25)

foreach(variable READOBJ OBJDUMP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "image_checks.cmake needs -D${variable}=...")
  endif()
endforeach()
string(REPLACE "|" ";" IMAGES "${IMAGES}")
string(REPLACE "|" ";" FORBIDDEN "${FORBIDDEN}")
string(REPLACE "|" ";" EXPECT "${EXPECT}")
if(DEFINED DIR)
  file(GLOB IMAGES ${DIR}/*.dll ${DIR}/*.exe)
endif()
if(NOT IMAGES)
  message(FATAL_ERROR "image_checks.cmake: no images (-DIMAGES=... or -DDIR=...)")
endif()

set(failed_kinds)
set(failures 0)
macro(fail kind)
  string(JOIN "" text ${ARGN})
  message("FAIL ${kind}: ${image_name}: ${text}")
  math(EXPR failures "${failures} + 1")
  list(APPEND failed_kinds ${kind})
endmacro()

# Addresses compare as numbers: the tools print them in hex, in either case.
macro(to_number out hex)
  math(EXPR ${out} "${hex}")
endmacro()

# From the instruction at start_hex (no 0x) to the function's end (a ret,
# int3 padding, or its first call), whether it stores to the cookie
# (made), reads it to protect its own frame (protected), and the first
# function it calls (first_call).
function(scan_function start_hex)
  set(made FALSE)
  set(protected FALSE)
  set(first_call "")
  set(in_function FALSE)
  set(previous "")
  foreach(instruction IN LISTS code)
    if(NOT in_function)
      if(NOT instruction MATCHES "^${start_hex}\\|")
        continue()
      endif()
      set(in_function TRUE)
    endif()
    if(instruction MATCHES "\\|movl\\|[^,]*, ${cookie_hex}$")
      set(made TRUE)
    endif()
    if(previous MATCHES "\\|movl\\|${cookie_hex}, %([a-z]+)$"
       AND instruction MATCHES "\\|xorl\\|%e[sb]p, %${CMAKE_MATCH_1}$")
      set(protected TRUE)
    endif()
    if(instruction MATCHES "\\|calll\\|0x([0-9a-f]+)")
      set(first_call ${CMAKE_MATCH_1})
    endif()
    if(made OR protected OR first_call OR instruction MATCHES "\\|(int3|retl?)\\|")
      break()
    endif()
    set(previous "${instruction}")
  endforeach()
  set(made ${made} PARENT_SCOPE)
  set(protected ${protected} PARENT_SCOPE)
  set(first_call ${first_call} PARENT_SCOPE)
endfunction()

# The C runtime's frame handlers, which a handler thunk jumps to.
set(frame_handler_regex "^(__CxxFrameHandler[0-9]*|_except_handler[0-9](_common)?)$")

foreach(image IN LISTS IMAGES)
  get_filename_component(image_name ${image} NAME)

  execute_process(
    COMMAND ${READOBJ} --file-headers --coff-load-config --coff-imports --coff-debug-directory
            ${image}
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READOBJ} could not read ${image}")
  endif()
  # A list's elements are split at semicolons outside square brackets.
  string(REPLACE "[" "<" listing "${listing}")
  string(REPLACE "]" ">" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")

  # ---- headers, load configuration, imports -------------------------------
  set(where "")
  set(dll_characteristics "")
  set(load_config_size 0)
  set(fields)
  set(seh_table)
  set(handler_slots)
  set(import_slots)
  set(import_slot 0)
  set(pdb_names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^ImageOptionalHeader {")
      set(where optional)
    elseif(line MATCHES "^LoadConfig <")
      set(where load_config)
    elseif(line MATCHES "^SEHTable <")
      set(where seh_table)
    elseif(line MATCHES "^[A-Za-z]+ [<{]$" OR line MATCHES "^[}>]")
      set(where "")
    endif()
    if(where STREQUAL "optional" AND line MATCHES "^  Characteristics < \\((0x[0-9A-Fa-f]+)\\)")
      to_number(dll_characteristics ${CMAKE_MATCH_1})
    elseif(where STREQUAL "optional" AND line MATCHES "^  ImageBase: (0x[0-9A-Fa-f]+)")
      to_number(image_base ${CMAKE_MATCH_1})
    elseif(where STREQUAL "optional" AND line MATCHES "^  AddressOfEntryPoint: (0x[0-9A-Fa-f]+)")
      to_number(entry_rva ${CMAKE_MATCH_1})
    elseif(where STREQUAL "optional" AND line MATCHES "^    LoadConfigTableSize: (0x[0-9A-Fa-f]+)")
      to_number(load_config_size ${CMAKE_MATCH_1})
    elseif(where STREQUAL "load_config" AND line MATCHES "^  ([A-Za-z]+): (0x[0-9A-Fa-f]+|[0-9]+)$")
      to_number(value ${CMAKE_MATCH_2})
      set(field_${CMAKE_MATCH_1} ${value})
      list(APPEND fields ${CMAKE_MATCH_1})
    elseif(where STREQUAL "seh_table" AND line MATCHES "^  (0x[0-9A-Fa-f]+)$")
      to_number(value ${CMAKE_MATCH_1})
      list(APPEND seh_table ${value})
    elseif(line MATCHES "^  ImportAddressTableRVA: (0x[0-9A-Fa-f]+)")
      to_number(import_slot ${CMAKE_MATCH_1})
      math(EXPR import_slot "${import_slot} + ${image_base}")
    elseif(line MATCHES "^  Symbol: ([^ ]+) \\(")
      list(APPEND import_slots ${import_slot})
      if(CMAKE_MATCH_1 MATCHES "${frame_handler_regex}")
        list(APPEND handler_slots ${import_slot})
      endif()
      math(EXPR import_slot "${import_slot} + 4")
    elseif(line MATCHES "PDBFileName: (.*)$")
      list(APPEND pdb_names "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(no_seh 0x400)
  set(dynamic_base 0x40)
  set(nx_compat 0x100)
  set(guard_cf 0x4000)
  foreach(flag dynamic_base nx_compat)
    math(EXPR set "${dll_characteristics} & ${${flag}}")
    if(set EQUAL 0)
      fail(seh "not ${flag}")
    endif()
  endforeach()
  math(EXPR is_no_seh "${dll_characteristics} & ${no_seh}")
  math(EXPR is_guard_cf "${dll_characteristics} & ${guard_cf}")
  if(load_config_size EQUAL 0 OR NOT "Size" IN_LIST fields)
    fail(seh "no load configuration")
  elseif(NOT field_Size EQUAL load_config_size)
    fail(seh "the load configuration's Size ${field_Size} is not its directory's ${load_config_size}")
  endif()
  foreach(field SecurityCookie SEHandlerTable SEHandlerCount GuardCFCheckFunction
                GuardCFFunctionTable GuardCFFunctionCount GuardFlags)
    if(NOT DEFINED field_${field})
      set(field_${field} 0)
    endif()
  endforeach()
  list(LENGTH seh_table seh_count)
  if(NOT seh_count EQUAL field_SEHandlerCount)
    fail(seh "SEHandlerCount ${field_SEHandlerCount}, but ${seh_count} handlers in the table")
  endif()

  # ---- the code -------------------------------------------------------------
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn --print-imm-hex ${image}
    OUTPUT_VARIABLE code RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not disassemble ${image}")
  endif()
  # Only the instructions, as "address|mnemonic|operands", in order.
  string(REGEX REPLACE "\n[^\n]*>:[^\n]*" "" code "${code}")
  string(REGEX REPLACE "\n *([0-9a-f]+):[ \t]+([a-z0-9]+)[ \t]*([^\n]*)" "\n\\1|\\2|\\3" code
         "${code}")
  string(REGEX REPLACE "[ \t]*#[^\n]*" "" code "${code}")
  string(REPLACE ";" "," code "${code}")
  string(REPLACE "[" "<" code "${code}")
  string(REPLACE "]" ">" code "${code}")
  string(REPLACE "\n" ";" code "${code}")
  list(FILTER code INCLUDE REGEX "^[0-9a-f]+\\|")

  set(cookie_hex "")
  if(NOT field_SecurityCookie EQUAL 0)
    math(EXPR cookie_hex "${field_SecurityCookie}" OUTPUT_FORMAT HEXADECIMAL)
    string(TOLOWER "${cookie_hex}" cookie_hex)
  endif()

  set(registrations 0)
  set(handlers)
  set(cookie_reads 0)
  set(window)
  set(handler_thunk_targets)
  set(import_handler_thunks)
  set(previous "")
  foreach(instruction IN LISTS code)
    string(REPLACE "|" ";" parts "${instruction}")
    list(GET parts 0 address)
    list(GET parts 1 mnemonic)
    list(GET parts 2 operands)

    # A handler node linked in: clang's "leal node(%ebp), %r ... movl %r,
    # %fs:0" (the handler stored at node+4), or "pushl $handler; pushl
    # %fs:0; movl %esp, %fs:0".
    if(mnemonic STREQUAL "movl" AND operands MATCHES "^%([a-z]+), %fs:0x0$")
      set(register ${CMAKE_MATCH_1})
      set(handler "")
      set(node "")
      if(register STREQUAL "esp")
        list(LENGTH window n)
        if(n GREATER_EQUAL 2)
          math(EXPR i "${n} - 2")
          list(GET window ${i} push)
          if(push MATCHES "\\|pushl\\|\\$(0x[0-9a-f]+)$")
            set(handler ${CMAKE_MATCH_1})
          endif()
        endif()
        set(node esp)
      else()
        # The register's last value before: a node's address, or not.
        foreach(earlier IN LISTS window)
          if(earlier MATCHES "\\|leal\\|(-?0x[0-9a-f]+)\\((%e[a-z]+)\\), %${register}$")
            set(node ${CMAKE_MATCH_1})
            set(base ${CMAKE_MATCH_2})
          elseif(earlier MATCHES ", %${register}$")
            set(node "")
          endif()
        endforeach()
        if(node)
          math(EXPR slot "${node} + 4")
          foreach(earlier IN LISTS window)
            if(earlier MATCHES "\\|movl\\|\\$(0x[0-9a-f]+), (-?0x[0-9a-f]+)\\(${base}\\)$")
              set(value ${CMAKE_MATCH_1})
              to_number(offset ${CMAKE_MATCH_2})
              if(offset EQUAL slot)
                set(handler ${value})
              endif()
            endif()
          endforeach()
        endif()
      endif()
      # No node: a frame unlinking its node.
      if(node)
        math(EXPR registrations "${registrations} + 1")
        if(handler STREQUAL "")
          fail(seh "at 0x${address} a handler is linked in, which this test cannot read")
        else()
          to_number(handler ${handler})
          list(APPEND handlers ${handler})
        endif()
      endif()
    endif()

    # A thunk that gives the C runtime's frame handler a function's tables:
    # "movl $tables, %eax; jmp <import thunk>". Its targets are matched with
    # the import thunks below.
    if(mnemonic STREQUAL "jmp" AND operands MATCHES "^(0x[0-9a-f]+)")
      set(target ${CMAKE_MATCH_1})
      if(previous MATCHES "^([0-9a-f]+)\\|movl\\|\\$0x[0-9a-f]+, %eax$")
        to_number(start 0x${CMAKE_MATCH_1})
        to_number(target ${target})
        list(APPEND handler_thunk_targets "${target}:${start}")
      endif()
    endif()
    if(mnemonic STREQUAL "jmpl" AND operands MATCHES "^\\*(0x[0-9a-f]+)$")
      to_number(slot ${CMAKE_MATCH_1})
      if(slot IN_LIST handler_slots)
        to_number(here 0x${address})
        list(APPEND import_handler_thunks ${here})
      endif()
    endif()

    # /GS: a protected function's cookie, "movl <cookie>, %r; xorl %esp|%ebp, %r".
    if(previous MATCHES "\\|movl\\|(0x[0-9a-f]+), %([a-z]+)$")
      set(read_from ${CMAKE_MATCH_1})
      if(mnemonic STREQUAL "xorl" AND operands MATCHES "^%e[sb]p, %${CMAKE_MATCH_2}$")
        math(EXPR cookie_reads "${cookie_reads} + 1")
        if(NOT read_from STREQUAL cookie_hex)
          fail(cookie "at 0x${address} a function checks a cookie at ${read_from}, which is not "
                      "the load configuration's SecurityCookie (${cookie_hex})")
        endif()
      endif()
    endif()

    set(previous "${instruction}")
    list(APPEND window "${instruction}")
    list(LENGTH window n)
    if(n GREATER 16)
      list(REMOVE_AT window 0)
    endif()
  endforeach()

  # Handler thunks: those that jump to an import thunk of a frame handler.
  foreach(pair IN LISTS handler_thunk_targets)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 start)
    if(target IN_LIST import_handler_thunks)
      list(APPEND handlers ${start})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES handlers)
  list(LENGTH handlers handler_count)

  if(handler_count GREATER 0 OR registrations GREATER 0)
    if(NOT is_no_seh EQUAL 0)
      fail(seh "NO_SEH, yet it links ${registrations} handler node(s) and has ${handler_count} "
               "handler(s): the loader refuses them all")
    endif()
    foreach(handler IN LISTS handlers)
      if(NOT handler IN_LIST seh_table)
        math(EXPR hex "${handler}" OUTPUT_FORMAT HEXADECIMAL)
        fail(seh "the handler at ${hex} is not in its SafeSEH table")
      endif()
    endforeach()
  endif()

  # The cookie: in the load configuration, and made by the entry point
  # before its first call, or by the function it calls first; neither of
  # them protected.
  if(cookie_hex STREQUAL "")
    fail(cookie "no /GS cookie in the load configuration (${cookie_reads} protected functions)")
  else()
    math(EXPR entry "${image_base} + ${entry_rva}" OUTPUT_FORMAT HEXADECIMAL)
    string(TOLOWER "${entry}" entry)
    string(REGEX REPLACE "^0x" "" entry "${entry}")
    scan_function(${entry})
    if(NOT made AND NOT protected AND first_call)
      scan_function(${first_call})
    endif()
    if(protected)
      fail(cookie "the entry point (or what it calls first) is itself protected by the cookie it "
                  "makes")
    elseif(NOT made)
      fail(cookie "the entry point at 0x${entry} does not make the /GS cookie before anything "
                  "else runs")
    endif()
  endif()

  # Control Flow Guard, where the image claims it.
  if(NOT is_guard_cf EQUAL 0)
    math(EXPR instrumented "${field_GuardFlags} & 0x100")
    if(field_GuardCFCheckFunction EQUAL 0 OR field_GuardCFFunctionTable EQUAL 0
       OR field_GuardCFFunctionCount EQUAL 0 OR instrumented EQUAL 0)
      fail(cfg "GUARD_CF, but its load configuration lacks the check pointer or function table")
    endif()
  endif()

  # The build machine's folders: in any string of the image, and in the
  # debug directory's name of the symbol file.
  foreach(pdb IN LISTS pdb_names)
    if(pdb MATCHES "[/\\\\]")
      fail(path "the debug directory names its symbols with a folder: ${pdb}")
    endif()
  endforeach()
  # Searched whole: a string with a square bracket would join list elements.
  file(STRINGS ${image} ascii_strings)
  file(STRINGS ${image} wide_strings ENCODING UTF-16LE)
  foreach(folder IN LISTS FORBIDDEN)
    foreach(kind ascii wide)
      string(FIND "${${kind}_strings}" "${folder}" at)
      if(at GREATER_EQUAL 0)
        string(SUBSTRING "${${kind}_strings}" ${at} 200 text)
        string(REGEX REPLACE ";.*" "" text "${text}")
        fail(path "holds the build machine's ${folder} (${kind}): ${text}")
      endif()
    endforeach()
  endforeach()

  message("${image_name}: ${registrations} handler nodes, ${handler_count} handlers, "
          "SafeSEH table of ${seh_count}; ${cookie_reads} protected functions, cookie at "
          "${cookie_hex}; GuardCF function table of ${field_GuardCFFunctionCount}")
endforeach()

if(EXPECT)
  list(REMOVE_DUPLICATES failed_kinds)
  list(SORT failed_kinds)
  set(expected ${EXPECT})
  list(SORT expected)
  if(NOT failed_kinds STREQUAL expected)
    message(FATAL_ERROR "expected failures of kinds '${expected}', got '${failed_kinds}'")
  endif()
  message("the images fail as expected: ${expected}")
elseif(failures GREATER 0)
  message(FATAL_ERROR "${failures} problem(s) with the images")
endif()
