# Runs zoz7-preview once and checks its exit status, what it printed, and
# whether it left the picture (and never a temporary file) behind. ARGS
# come after -o OUTPUT, so that a test can name another output.
#   -DTOOL=... -DEXIT=<status> -DOUTPUT=<file>  [-DARGS=a|b|c]
#   [-DWRITES=ON]  the run must leave OUTPUT; otherwise it must not
#   [-DSTDERR=<regex>] [-DSTDOUT=<regex>]
#   [-DINPUT=<file>]  standard input; [-DCWD=<folder>]  where it runs
#   [-DENV=NAME=value]  in the tool's environment
#   [-DNO_OUTPUT=ON]  no -o, for runs that refuse it (OUTPUT is still checked)
string(REPLACE "|" ";" args "${ARGS}")
get_filename_component(dir ${OUTPUT} DIRECTORY)
get_filename_component(name ${OUTPUT} NAME)
file(REMOVE_RECURSE ${dir})
file(MAKE_DIRECTORY ${dir})
set(from)
if(DEFINED INPUT)
  list(APPEND from INPUT_FILE ${INPUT})
endif()
if(DEFINED CWD)
  list(APPEND from WORKING_DIRECTORY ${CWD})
endif()
set(launch)
set(output_args -o ${OUTPUT})
if(NO_OUTPUT)
  set(output_args)
endif()
if(DEFINED ENV)
  set(launch ${CMAKE_COMMAND} -E env ${ENV})
endif()
execute_process(
  COMMAND ${launch} ${TOOL} ${output_args} ${args}
  ${from}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
set(said "stdout:\n${out}\nstderr:\n${err}")
if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}\n${said}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match \"${STDERR}\"\n${said}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "standard output does not match \"${STDOUT}\"\n${said}")
endif()
if(WRITES AND NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "no picture at ${OUTPUT}\n${said}")
endif()
if(NOT WRITES AND EXISTS ${OUTPUT})
  message(FATAL_ERROR "a picture was left at ${OUTPUT}\n${said}")
endif()
file(GLOB leftovers LIST_DIRECTORIES true ${dir}/.${name}.*)
if(leftovers)
  message(FATAL_ERROR "temporary files left behind: ${leftovers}")
endif()
message(STATUS "${said}")
