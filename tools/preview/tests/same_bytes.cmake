# The same picture, byte for byte, on one thread and on several.
#   -DTOOL=... -DDIR=<work folder> [-DARGS=a|b|c]
string(REPLACE "|" ";" args "${ARGS}")
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
foreach(threads 1 2 4 7 15)
  execute_process(
    COMMAND ${TOOL} ${args} --threads ${threads} -o ${DIR}/${threads}.png
    RESULT_VARIABLE status
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "--threads ${threads}: exit status ${status}\n${err}")
  endif()
endforeach()
foreach(threads 2 4 7 15)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/1.png ${DIR}/${threads}.png
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "--threads ${threads} wrote other bytes than --threads 1")
  endif()
endforeach()
