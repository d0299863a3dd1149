# MTL -> scene -> MTL -> scene -> MTL through the command line: the two
# MTL files written are the same (the values kept bit for bit are the
# tests' of mtl_test.cpp).
#   -DTOOL=<zoz7-preview> -DMTL=<file.mtl> -DDIR=<work folder> -DIMAGE=<png>
#   [-DMAPS=a.png|b.png]  the maps the MTL names, each a copy of IMAGE
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
string(REPLACE "|" ";" maps "${MAPS}")
foreach(map ${maps})
  configure_file(${IMAGE} ${DIR}/${map} COPYONLY)
endforeach()
function(run)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "zoz7-preview ${ARGN}: exit status ${status}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
run(--import-mtl ${MTL})
file(WRITE ${DIR}/first.json "${out}")
run(${DIR}/first.json --export-mtl ${DIR}/back.mtl)
run(--import-mtl ${DIR}/back.mtl)
file(WRITE ${DIR}/second.json "${out}")
run(${DIR}/second.json --export-mtl ${DIR}/again.mtl)
# The first export says every field, set or not; from then on nothing
# changes but the scene named on the first line.
file(STRINGS ${DIR}/back.mtl back)
file(STRINGS ${DIR}/again.mtl again)
list(REMOVE_AT back 0)
list(REMOVE_AT again 0)
if(NOT back STREQUAL again)
  message(FATAL_ERROR "the materials changed on the way back: ${DIR}/back.mtl, ${DIR}/again.mtl")
endif()
