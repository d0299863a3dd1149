# --help prints commands/help.txt byte for byte, and nothing on standard
# error.
#   -DTOOL=... -DTEXT=<help.txt> -DOUTPUT=<file for what it printed>
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${TOOL} --help OUTPUT_FILE ${OUTPUT} ERROR_VARIABLE err
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "--help: exit status ${status}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TEXT} ${OUTPUT} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "--help printed other bytes than ${TEXT}")
endif()
