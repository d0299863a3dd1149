# A data file whose first sample with a power records another pow result
# than this runtime's for its arguments, and another shaded result: the
# mismatch is explained by pow, which zoz7-check reports on its own line
# and does not fail on. The copy ends with that sample. Run as
#   cmake -DDATA=<zoz7-check.data> -DOUT=<changed copy> -P explained_pow.cmake
cmake_minimum_required(VERSION 3.25)

# The defaults and the first samples: one of them takes a power.
file(STRINGS ${DATA} lines LIMIT_COUNT 2000)
set(changed)
set(state search)  # then: result, done
foreach(line IN LISTS lines)
  if(state STREQUAL "search" AND line MATCHES "^pow ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)$")
    # The last hex digit of the result, one bit flipped: a 1-ulp difference.
    string(REGEX REPLACE "^pow (.*)(.)$" "\\2" digit "${line}")
    math(EXPR digit "0x${digit} ^ 1" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" digit "${digit}")
    string(TOLOWER "${digit}" digit)
    string(REGEX REPLACE "^(pow .*).$" "\\1${digit}" line "${line}")
    set(state result)
  elseif(state STREQUAL "result" AND line MATCHES "^result ([0-9a-f]+) (.*)$")
    set(first ${CMAKE_MATCH_1})
    set(rest ${CMAKE_MATCH_2})
    math(EXPR first "0x${first} ^ 1" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" first "${first}")
    string(TOLOWER "${first}" first)
    string(LENGTH "${first}" n)
    while(n LESS 8)
      string(PREPEND first 0)
      math(EXPR n "${n} + 1")
    endwhile()
    set(line "result ${first} ${rest}")
    set(state end)
  endif()
  string(APPEND changed "${line}\n")
  if(state STREQUAL "end" AND line STREQUAL "end")
    set(state done)
    break()
  endif()
endforeach()
if(NOT state STREQUAL "done")
  message(FATAL_ERROR "${DATA} has no sample with a power")
endif()
file(WRITE ${OUT} "${changed}")
