# A wrong /GS cookie ends the process where it is checked: no exception for
# a handler to catch, nothing run after. Run as
#   cmake -DPROGRAM=<zoz7_msvc_test.exe> [-DEMULATOR=<wine-run>] -P cookie_failure.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${EMULATOR} ${PROGRAM} cookie_failure
  OUTPUT_VARIABLE output ERROR_VARIABLE error RESULT_VARIABLE result)
message("exit ${result}; printed:\n${output}")
# STATUS_STACK_BUFFER_OVERRUN (0xC0000409), which wine passes on as its
# last byte.
if(NOT output MATCHES "checking a wrong cookie")
  message(FATAL_ERROR "the program did not reach the check:\n${error}")
elseif(output MATCHES "caught|survived")
  message(FATAL_ERROR "the process went on after a wrong cookie")
elseif(NOT result MATCHES "^(9|3221226505|-1073740791)$")
  message(FATAL_ERROR "the process ended with ${result}, not STATUS_STACK_BUFFER_OVERRUN:\n${error}")
endif()
