# Runs a tool on an input file and checks its exit status and, when given,
# that its standard output equals a file, line for line.
#   -DTOOL=... -DINPUT=... -DEXIT=<status> [-DARGS=a;b] [-DEXPECTED=file]
#   [-DEMULATOR=...]  what runs TOOL, in a cross build
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${EMULATOR} ${TOOL} ${ARGS}
  INPUT_FILE ${INPUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE status)
if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}; output:\n${output}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  if(NOT output STREQUAL expected)
    string(REPLACE "\n" ";" got_lines "${output}")
    string(REPLACE "\n" ";" want_lines "${expected}")
    set(n 0)
    foreach(want IN LISTS want_lines)
      list(LENGTH got_lines count)
      if(n LESS count)
        list(GET got_lines ${n} got)
      else()
        set(got "<missing>")
      endif()
      if(NOT got STREQUAL want)
        math(EXPR line "${n} + 1")
        message(FATAL_ERROR "output line ${line} differs\n  expected: ${want}\n  got:      ${got}")
      endif()
      math(EXPR n "${n} + 1")
    endforeach()
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n${output}")
  endif()
endif()
message(STATUS "${output}")
