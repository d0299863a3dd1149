# Runs a tool on bad input and checks that it says so clearly, exits with
# the status it documents, and leaves nothing half written.
#   -DTOOL=... -DEXIT=<status> -DWORK=<scratch folder> [-DARGS=a|b|c]
#   [-DEMULATOR=...]     what runs TOOL, in a cross build
#   [-DINPUT=<file for standard input>] [-DMAKE=deep|long]  the input, made here
#   [-DSTDERR=<regex>]   standard error must match; otherwise it must be empty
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
