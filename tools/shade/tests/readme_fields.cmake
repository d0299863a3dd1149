# The README's field reference is what zoz7-shade --fields --markdown prints:
# the block between its two markers must be those bytes. With -DUPDATE=ON
# the block is written instead:
#   cmake -DTOOL=build/bin/zoz7-shade -DREADME=README.md -DUPDATE=ON \
#         -P tools/shade/tests/readme_fields.cmake
#   -DTOOL=... -DREADME=... [-DEMULATOR=...] [-DUPDATE=ON]
cmake_minimum_required(VERSION 3.25)
set(begin "<!-- zoz7-shade --fields --markdown: begin -->\n")
set(end "<!-- zoz7-shade --fields --markdown: end -->\n")
execute_process(
  COMMAND ${EMULATOR} ${TOOL} --fields --markdown
  OUTPUT_VARIABLE printed
  RESULT_VARIABLE status)
if(NOT status STREQUAL 0)
  message(FATAL_ERROR "${TOOL} --fields --markdown: exit status ${status}")
endif()
string(REPLACE "\r\n" "\n" printed "${printed}")
file(READ ${README} readme)
string(FIND "${readme}" "${begin}" at_begin)
string(FIND "${readme}" "${end}" at_end)
if(at_begin EQUAL -1 OR at_end EQUAL -1 OR at_end LESS at_begin)
  message(FATAL_ERROR "${README} has no block between\n  ${begin}and\n  ${end}")
endif()
string(LENGTH "${begin}" begin_length)
math(EXPR from "${at_begin} + ${begin_length}")
math(EXPR length "${at_end} - ${from}")
string(SUBSTRING "${readme}" ${from} ${length} block)
if(block STREQUAL "\n${printed}\n")
  message(STATUS "${README}: the field reference is up to date")
  return()
endif()
if(UPDATE)
  string(SUBSTRING "${readme}" 0 ${from} head)
  string(SUBSTRING "${readme}" ${at_end} -1 tail)
  file(WRITE ${README} "${head}\n${printed}\n${tail}")
  message(STATUS "${README}: the field reference written")
  return()
endif()
message(FATAL_ERROR "The field reference in ${README} is not what ${TOOL} --fields --markdown "
                    "prints; rewrite it with\n  cmake -DTOOL=${TOOL} -DREADME=${README} -DUPDATE=ON "
                    "-P ${CMAKE_CURRENT_LIST_FILE}\nprinted:\n${printed}\nREADME:\n${block}")
