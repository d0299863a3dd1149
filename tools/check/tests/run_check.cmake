# Runs zoz7-check and reads its verdict: run as
#   cmake -DCHECK=<zoz7-check.exe> [-DEMULATOR=<wine-run>] [-DARGS=a|b] -DJSON=<file>
#         -DEXPECT=pass|fail [-DFAULT=<regex of the line that must fail>] -P run_check.cmake
# EXPECT=pass: every line passed, the closing count says 0 failed, status 0,
# and the JSON report agrees. EXPECT=explained: the same, and a POW line: a mismatch this
# runtime's pow explains. EXPECT=fail: status 1, and a FAIL line matching
# FAULT.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" args "${ARGS}")
file(REMOVE ${JSON})
execute_process(COMMAND ${EMULATOR} ${CHECK} --json ${JSON} ${args}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message("${out}")
if(err)
  message("standard error:\n${err}")
endif()

# Lines become list elements; their semicolons would split them.
string(REPLACE ";" "," lines "${out}")
string(REGEX MATCHALL "(^|\n)FAIL  [^\n]*" failures "${lines}")
string(REGEX MATCH "\n([0-9]+) passed, ([0-9]+) failed\n$" closing "${out}")
if(NOT closing)
  message(FATAL_ERROR "no closing \"N passed, M failed\" line (status ${status})")
endif()
set(passed ${CMAKE_MATCH_1})
set(failed ${CMAKE_MATCH_2})

if(NOT EXISTS ${JSON})
  message(FATAL_ERROR "no JSON report in ${JSON}")
endif()
file(READ ${JSON} report)
string(JSON json_failed GET "${report}" failed)
string(JSON json_passed GET "${report}" passed)
string(JSON check_count LENGTH "${report}" checks)
if(NOT json_failed EQUAL failed OR NOT json_passed EQUAL passed)
  message(FATAL_ERROR "the JSON report says ${json_passed} passed, ${json_failed} failed")
endif()

if(EXPECT STREQUAL "explained" AND NOT out MATCHES "\nPOW   [^\n]*: explained by this runtime's pow: ")
  message(FATAL_ERROR "no line says a mismatch is explained by this runtime's pow")
endif()
if(EXPECT STREQUAL "pass" OR EXPECT STREQUAL "explained")
  if(NOT failed EQUAL 0 OR passed LESS 30 OR NOT status EQUAL 0)
    message(FATAL_ERROR "expected every check to pass: ${passed} passed, ${failed} failed, "
                        "status ${status}")
  endif()
else()
  if(NOT status EQUAL 1 OR failed EQUAL 0)
    message(FATAL_ERROR "expected the check to fail (status ${status}, ${failed} failed)")
  endif()
  set(named FALSE)
  foreach(line IN LISTS failures)
    string(STRIP "${line}" line)
    if(line MATCHES "${FAULT}")
      set(named TRUE)
    endif()
  endforeach()
  if(NOT named)
    message(FATAL_ERROR "no failed line names the fault (${FAULT})")
  endif()
endif()
