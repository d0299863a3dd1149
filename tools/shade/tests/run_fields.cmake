# Runs a tool's --fields and checks its exit status and what it printed.
#   -DTOOL=... -DEXIT=<status> [-DARGS=a|b] [-DEMULATOR=...]
#   [-DSTDOUT=<regex>] [-DSTDERR=<regex>] [-DQUIET=ON]  nothing on standard output
#   [-DSAME_AS=<tool>]  whose output for the same ARGS must be the same bytes
#   [-DOUTPUT_FILE=<file>]  standard output goes there (/dev/full: a write that fails)
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" args "${ARGS}")
set(into)
if(DEFINED OUTPUT_FILE)
  set(into OUTPUT_FILE ${OUTPUT_FILE})
else()
  set(into OUTPUT_VARIABLE out)
endif()
execute_process(
  COMMAND ${EMULATOR} ${TOOL} ${args}
  ${into}
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
set(said "stdout:\n${out}\nstderr:\n${err}")
if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}\n${said}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "standard output does not match \"${STDOUT}\"\n${said}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match \"${STDERR}\"\n${said}")
endif()
if(QUIET AND NOT out STREQUAL "")
  message(FATAL_ERROR "standard output should be empty\n${said}")
endif()
if(DEFINED SAME_AS)
  execute_process(
    COMMAND ${EMULATOR} ${SAME_AS} ${args}
    OUTPUT_VARIABLE other
    RESULT_VARIABLE other_status)
  if(NOT other_status STREQUAL status OR NOT other STREQUAL out)
    message(FATAL_ERROR "${SAME_AS} ${ARGS} (status ${other_status}) printed something else:\n"
                        "${other}\n${said}")
  endif()
endif()
message(STATUS "${said}")
