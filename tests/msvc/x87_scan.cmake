# The library's code does no x87 arithmetic: every float and double
# operation is SSE2's. Run as
#   cmake -DOBJDUMP=<llvm-objdump> -DREADOBJ=<llvm-readobj> -DDLL=<zoz7.dll>
#         -DMAP=<zoz7.map> -P x87_scan.cmake
# The only x87 instructions allowed are the two that this ABI cannot do
# without: the store that moves pow's result off the x87 stack (fstp to
# memory, after the call to the C runtime's pow and before anything else
# touches the x87) and those of the floating-point environment
# (core/float_environment.h) that only read or set the control and status
# words: fnstcw, fldcw, fnstsw, fnclex, fnstenv and fldenv. Any other fails,
# named with its address and function.
#
# Where a material rounds its power to float, the store is fstps: the
# double in st(0) goes to memory as a float in one rounding, which gives
# the bits that storing it as a double and converting that with SSE2 would
# (a double rounds to the same float directly or through a double), so it
# counts as the same move.
cmake_minimum_required(VERSION 3.25)

foreach(variable OBJDUMP READOBJ DLL MAP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "x87_scan.cmake needs -D${variable}=...")
  endif()
endforeach()

# Where the call to pow goes: its slot in the import address table.
execute_process(COMMAND ${READOBJ} --file-headers --coff-imports ${DLL}
  OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${READOBJ} could not read ${DLL}")
endif()
string(REGEX MATCH "ImageBase: (0x[0-9A-Fa-f]+)" _ "${headers}")
set(image_base "${CMAKE_MATCH_1}")
string(REPLACE "\n" ";" header_lines "${headers}")
set(pow_slot "")
set(in_runtime FALSE)
foreach(line IN LISTS header_lines)
  if(line MATCHES "^  Name: (.*)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    set(in_runtime FALSE)
    # The C runtime's mathematics, in either runtime.
    if(dll MATCHES "^(msvcrt|api-ms-win-crt-math-l1-1-0)\\.dll$")
      set(in_runtime TRUE)
      set(index 0)
    endif()
  elseif(in_runtime AND line MATCHES "^  ImportAddressTableRVA: (0x[0-9A-Fa-f]+)$")
    set(table "${CMAKE_MATCH_1}")
  elseif(in_runtime AND line MATCHES "^  Symbol: (.*) \\([0-9]+\\)$")
    if(CMAKE_MATCH_1 STREQUAL "pow")
      math(EXPR pow_slot "${image_base} + ${table} + 4 * ${index}")
    endif()
    math(EXPR index "${index} + 1")
  endif()
endforeach()
if(pow_slot STREQUAL "")
  message(FATAL_ERROR "${DLL} does not import pow from the C runtime")
endif()

# The functions, from the linker's map: start address and name.
file(STRINGS ${MAP} map_lines REGEX "^ 0001:[0-9a-f]+ +[^ ]+ +[0-9a-f]+ ")
set(starts)
set(names)
foreach(line IN LISTS map_lines)
  if(line MATCHES "^ 0001:[0-9a-f]+ +([^ ]+) +([0-9a-f]+) ")
    list(APPEND names "${CMAKE_MATCH_1}")
    math(EXPR start "0x${CMAKE_MATCH_2}")
    list(APPEND starts ${start})
  endif()
endforeach()
list(LENGTH starts function_count)
if(function_count EQUAL 0)
  message(FATAL_ERROR "${MAP} names no function")
endif()

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${DLL}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(failures 0)
set(instructions 0)
set(result_stores 0)
set(control_words 0)
set(pending_result FALSE)  # pow returned, its result still on the x87 stack
set(function_index -1)
set(next_start 0)
list(GET starts 0 next_start)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *([0-9a-f]+):[ \t]+([a-z0-9]+)[ \t]*(.*)$")
    continue()
  endif()
  set(hex_address "${CMAKE_MATCH_1}")
  math(EXPR address "0x${hex_address}")
  set(mnemonic "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" operands)
  math(EXPR instructions "${instructions} + 1")
  # The function holding this address: the last one starting at or before it.
  while(NOT next_start STREQUAL "" AND address GREATER_EQUAL next_start)
    math(EXPR function_index "${function_index} + 1")
    math(EXPR following "${function_index} + 1")
    if(following LESS function_count)
      list(GET starts ${following} next_start)
    else()
      set(next_start "")
    endif()
  endwhile()
  if(function_index GREATER_EQUAL 0)
    list(GET names ${function_index} function)
  else()
    set(function "(before the first function)")
  endif()

  set(memory FALSE)
  if(NOT operands MATCHES "%st" AND NOT operands STREQUAL "")
    set(memory TRUE)
  endif()
  if(mnemonic MATCHES "^call")
    set(pending_result FALSE)
    if(operands STREQUAL "*${pow_slot}")
      set(pending_result TRUE)
    endif()
  elseif(mnemonic MATCHES "^(f|wait$)")
    if(mnemonic MATCHES "^fstp[ls]?$" AND pending_result AND memory)
      math(EXPR result_stores "${result_stores} + 1")
      set(pending_result FALSE)
    elseif(mnemonic STREQUAL "fnclex" OR (mnemonic MATCHES "^(fnstcw|fldcw|fnstsw|fnstenv|fldenv)$"
                                           AND memory))
      math(EXPR control_words "${control_words} + 1")
    else()
      message("FAIL: x87 instruction at 0x${hex_address}: ${mnemonic} ${operands} in ${function}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(mnemonic MATCHES "^(j|ret)")
    set(pending_result FALSE)
  endif()
endforeach()

message("${DLL}: ${instructions} instructions; x87: ${result_stores} stores of pow's result, "
        "${control_words} control and status word loads and stores")
if(result_stores EQUAL 0 OR control_words EQUAL 0)
  message("FAIL: no pow result store or no x87 environment switch was found: is the scan "
          "reading the library's code?")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${DLL}: ${failures} x87 instruction(s) beyond pow's result and the environment's switches")
endif()
