# The sample models in the tree are what zoz7_make_models writes.
#   -DTOOL=<zoz7_make_models> -DDIR=<work folder> -DMODELS=<examples/models>
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${TOOL} ${DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zoz7_make_models: exit status ${status}")
endif()
file(GLOB made RELATIVE ${DIR} ${DIR}/*)
foreach(name ${made})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/${name} ${MODELS}/${name}
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${MODELS}/${name} is not what zoz7_make_models writes: run it again")
  endif()
endforeach()
