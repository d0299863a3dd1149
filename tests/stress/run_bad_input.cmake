# Runs a tool on bad input and checks that it says so clearly, exits with
# the status it documents, and leaves nothing half written.
#   -DTOOL=... -DEXIT=<status> -DWORK=<scratch folder> [-DARGS=a|b|c]
#   [-DEMULATOR=...]     what runs TOOL, in a cross build
#   [-DINPUT=<file for standard input>] [-DMAKE=deep|long]  the input, made here
#   [-DMAKE=textures -DFILES=<folder>]  a scene of 16 image textures, each its
#                        own copy of FILES/big.png, as @WORK@/input.json
#   [-DMAKE=lights|scene_lights|scene_materials -DCOUNT=<n>]  a description of n
#                        lights (input.jsonl, standard input), or a scene of n
#                        lights or n materials (@WORK@/input.json)
#   [-DSTDERR=<regex>]   standard error must match; otherwise it must be empty
#   [-DSTDOUT=<regex>]   standard output must match
#   [-DLINES=<n>]        zoz7-shade: exactly n output lines, each a whole JSON
#                        object, the last one ended
#   [-DERROR=<regex>] [-DERROR_LINES=<n>]  zoz7-shade: n of those lines (all,
#                        by default) are {"error": ...} with a message that
#                        matches; the others are results
#   [-DNO_FILE=<path>]   zoz7-preview: no picture there, and no temporary file
#                        beside it
# ARGS may name @WORK@, the scratch folder.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# Inputs too large or too odd to keep in the repository.
if(MAKE STREQUAL "deep")
  # 100000 nested arrays, which the tools must refuse before anything recurses over them.
  string(REPEAT "[" 100000 open)
  string(REPEAT "]" 100000 close)
  file(WRITE ${WORK}/input.jsonl "{\"material\": ${open}${close}}\n")
  set(INPUT ${WORK}/input.jsonl)
elseif(MAKE STREQUAL "long")
  string(REPEAT "0.5, " 1000000 numbers)
  file(WRITE ${WORK}/input.jsonl
    "{\"material\": \"complex\", \"fields\": {\"diffuse_color\": [${numbers}0.5]}}\n")
  set(INPUT ${WORK}/input.jsonl)
elseif(MAKE STREQUAL "textures")
  set(textures)
  foreach(n RANGE 15)
    if(n LESS 10)
      set(n "0${n}")  # t00 .. t15 sort as they are made
    endif()
    file(COPY_FILE ${FILES}/big.png ${WORK}/t${n}.png)
    list(APPEND textures "\"t${n}\": {\"kind\": \"image\", \"path\": \"t${n}.png\"}")
  endforeach()
  list(JOIN textures ", " textures)
  file(WRITE ${WORK}/input.json "{\"textures\": {${textures}}}\n")
elseif(MAKE STREQUAL "lights")
  string(REPEAT "{\"color\": [0.001, 0.001, 0.001], \"direction\": [0, 0, 1]}, " ${COUNT} lights)
  file(WRITE ${WORK}/input.jsonl
    "{\"material\": \"complex\", \"normal\": [0, 0, 1], \"lights\": [${lights}"
    "{\"color\": [0, 0, 0], \"direction\": [0, 0, 1]}]}\n")
  set(INPUT ${WORK}/input.jsonl)
elseif(MAKE STREQUAL "scene_lights" OR MAKE STREQUAL "scene_materials")
  set(lights)
  set(materials)
  if(MAKE STREQUAL "scene_lights")
    string(REPEAT "{\"kind\": \"directional\", \"color\": [0.001, 0.001, 0.001], \"direction\": [0, 0, 1]}, "
      ${COUNT} lights)
  else()
    # Keys must differ. COUNT is a power of 10: ten names, then ten copies
    # of what there is with one digit more in front, until there are COUNT
    # (appending one name at a time takes CMake minutes).
    set(materials "\"m@\": {\"material\": \"complex\"}, ")
    set(have 1)
    while(have LESS COUNT)
      set(wider)
      foreach(digit RANGE 9)
        string(REPLACE "@" "${digit}@" copy "${materials}")
        string(APPEND wider "${copy}")
      endforeach()
      set(materials "${wider}")
      math(EXPR have "${have} * 10")
    endwhile()
    string(REPLACE "@" "" materials "${materials}")
  endif()
  file(WRITE ${WORK}/input.json
    "{\"image\": {\"width\": 1, \"height\": 1, \"samples\": 1}, "
    "\"materials\": {${materials}\"m\": {\"material\": \"complex\"}}, "
    "\"lights\": [${lights}{\"kind\": \"ambient\", \"color\": [1, 1, 1]}], "
    "\"objects\": [{\"kind\": \"sphere\", \"center\": [0, 0, 0], \"radius\": 1, \"material\": \"m\"}]}\n")
endif()

string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "@WORK@" "${WORK}" args "${args}")
set(input)
if(DEFINED INPUT)
  set(input INPUT_FILE ${INPUT})
endif()
execute_process(
  COMMAND ${EMULATOR} ${TOOL} ${args}
  ${input}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
string(LENGTH "${out}" out_length)
if(out_length GREATER 2000)
  string(SUBSTRING "${out}" 0 2000 shown)
  set(shown "${shown}...")
else()
  set(shown "${out}")
endif()
set(said "stdout:\n${shown}\nstderr:\n${err}")

if(NOT status STREQUAL EXIT)
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}\n${said}")
endif()
if(DEFINED STDERR)
  if(NOT err MATCHES "${STDERR}")
    message(FATAL_ERROR "standard error does not match \"${STDERR}\"\n${said}")
  endif()
elseif(NOT err STREQUAL "")
  message(FATAL_ERROR "standard error should be empty\n${said}")
endif()

if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "standard output does not match \"${STDOUT}\"\n${said}")
endif()

if(DEFINED LINES)
  if(LINES GREATER 0 AND NOT out MATCHES "\n$")
    message(FATAL_ERROR "the last output line is not ended\n${said}")
  endif()
  string(REGEX REPLACE "\n$" "" body "${out}")
  set(lines)
  if(NOT body STREQUAL "")
    string(REPLACE ";" "\\;" body "${body}")
    string(REPLACE "\n" ";" lines "${body}")
  endif()
  list(LENGTH lines count)
  if(NOT count EQUAL LINES)
    message(FATAL_ERROR "${count} output lines, expected ${LINES}\n${said}")
  endif()
  if(NOT DEFINED ERROR_LINES)
    set(ERROR_LINES ${LINES})
  endif()
  set(errors 0)
  foreach(line IN LISTS lines)
    string(JSON type ERROR_VARIABLE invalid TYPE "${line}")
    if(invalid OR NOT type STREQUAL "OBJECT")
      message(FATAL_ERROR "an output line that is not a whole JSON object: ${line}\n${said}")
    endif()
    string(JSON message ERROR_VARIABLE no_error GET "${line}" error)
    if(no_error)
      string(JSON rgba ERROR_VARIABLE no_result GET "${line}" rgba)
      if(no_result)
        message(FATAL_ERROR "a line that is neither an error nor a result: ${line}")
      endif()
      continue()
    endif()
    math(EXPR errors "${errors} + 1")
    if(DEFINED ERROR AND NOT message MATCHES "${ERROR}")
      message(FATAL_ERROR "error \"${message}\" does not match \"${ERROR}\"")
    endif()
  endforeach()
  if(NOT errors EQUAL ERROR_LINES)
    message(FATAL_ERROR "${errors} error lines, expected ${ERROR_LINES}\n${said}")
  endif()
endif()

if(DEFINED NO_FILE)
  if(EXISTS ${NO_FILE})
    message(FATAL_ERROR "output left at ${NO_FILE}\n${said}")
  endif()
  get_filename_component(dir ${NO_FILE} DIRECTORY)
  get_filename_component(name ${NO_FILE} NAME)
  file(GLOB leftovers LIST_DIRECTORIES true ${dir}/.${name}.*)
  if(leftovers)
    message(FATAL_ERROR "temporary files left behind: ${leftovers}")
  endif()
endif()
message(STATUS "${said}")
