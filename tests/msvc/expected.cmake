# The native build's results for the generated samples: zoz7-shade's output
# lines, one per description. Run as
#   cmake -DSHADE=<zoz7-shade> -DIN=<samples.jsonl> -DOUT=<expected.txt> -P expected.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${SHADE} ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${SHADE} ${IN} exited with ${result}")
endif()
