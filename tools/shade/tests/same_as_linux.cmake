# Runs the Windows zoz7-shade (through the emulator) and the Linux one on the
# same samples, in each mode, and requires the same exit status and the same
# output, line for line; the first line that differs is shown.
#   -DTOOL=<zoz7-shade.exe> -DEMULATOR=<what runs it> -DLINUX_TOOL=<zoz7-shade>
#   -DINPUT=<samples> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK})

# The text as a list of its lines; brackets and semicolons, which a list
# would read as structure, are held as control characters meanwhile.
string(ASCII 1 2 3 held)
string(SUBSTRING "${held}" 0 1 held_open)
string(SUBSTRING "${held}" 1 1 held_close)
string(SUBSTRING "${held}" 2 1 held_semicolon)

function(lines_of text out)
  string(REPLACE "[" "${held_open}" text "${text}")
  string(REPLACE "]" "${held_close}" text "${text}")
  string(REPLACE ";" "${held_semicolon}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(line_text line out)
  string(REPLACE "${held_open}" "[" line "${line}")
  string(REPLACE "${held_close}" "]" line "${line}")
  string(REPLACE "${held_semicolon}" ";" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

foreach(mode json explain)
  set(args)
  if(mode STREQUAL "explain")
    set(args --explain)
  endif()
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${args} INPUT_FILE ${INPUT}
    OUTPUT_FILE ${WORK}/windows.${mode}.txt RESULT_VARIABLE windows_status)
  execute_process(COMMAND ${LINUX_TOOL} ${args} INPUT_FILE ${INPUT}
    OUTPUT_FILE ${WORK}/linux.${mode}.txt RESULT_VARIABLE linux_status)
  if(NOT windows_status STREQUAL linux_status)
    message(FATAL_ERROR "${mode}: exit status ${windows_status} on Windows, ${linux_status} on Linux")
  endif()
  file(READ ${WORK}/windows.${mode}.txt windows)
  file(READ ${WORK}/linux.${mode}.txt linux)
  if(windows STREQUAL "")
    message(FATAL_ERROR "${mode}: no output (exit status ${windows_status})")
  endif()
  if(mode STREQUAL "explain")
    # Where two NaNs meet in one operation, which of them comes out is the
    # compiler's choice of operand order, and the two compilers choose
    # differently. The account's intermediate values are the quiet NaNs of
    # arithmetic, so any quiet NaN there counts as any other; what the
    # library hands on and returns keeps every bit, and the json mode
    # compares it exactly.
    foreach(side windows linux)
      string(REGEX REPLACE "bits:[7f]ff[89a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]"
             "quiet-NaN" ${side} "${${side}}")
      string(REGEX REPLACE "bits:[7f]f[c-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]([^0-9a-f])"
             "quiet-NaN\\1" ${side} "${${side}}")
    endforeach()
  endif()
  if(windows STREQUAL linux)
    continue()
  endif()
  lines_of("${windows}" windows_lines)
  lines_of("${linux}" linux_lines)
  list(LENGTH windows_lines windows_count)
  list(LENGTH linux_lines linux_count)
  # The first line that differs, or the first that one output lacks.
  set(n 0)
  while(TRUE)
    set(windows_line "<missing>")
    set(linux_line "<missing>")
    if(n LESS windows_count)
      list(GET windows_lines ${n} windows_line)
    endif()
    if(n LESS linux_count)
      list(GET linux_lines ${n} linux_line)
    endif()
    if(NOT windows_line STREQUAL linux_line)
      break()
    endif()
    math(EXPR n "${n} + 1")
  endwhile()
  line_text("${windows_line}" windows_line)
  line_text("${linux_line}" linux_line)
  math(EXPR line "${n} + 1")
  message(FATAL_ERROR "${mode}: output line ${line} differs (all of both in ${WORK})\n"
                      "  Windows: ${windows_line}\n  Linux:   ${linux_line}")
endforeach()
message(STATUS "the same output on Windows and Linux, in both modes")
