# Runs a tool on bad input and checks that it says so clearly, exits with
# the status it documents, and leaves nothing half written.
#   -DTOOL=... -DEXIT=<status> -DWORK=<scratch folder> [-DARGS=a|b|c]
#   [-DEMULATOR=...]     what runs TOOL, in a cross build
#   [-DINPUT=<file for standard input>] [-DCWD=<folder the tool runs in>] [-DMAKE=deep|long|long_key|long_duplicate_key]
#                        the input, made here (long_key: a key of 100 MB, the
#                        only one of its object)
#   [-DMAKE=textures -DFILES=<folder>]  a scene of 16 image textures, each its
#                        own copy of FILES/big.png, as @WORK@/input.json
#   [-DMAKE=lights|scene_lights|scene_materials -DCOUNT=<n>]  a description of n
#                        lights (input.jsonl, standard input), or a scene of n
#                        lights or n materials (@WORK@/input.json)
#   [-DSTDOUT_FILE=<file>]  standard output goes there (/dev/full) instead
#   [-DMAX_LINE=<n>]     no line of standard output or error is longer
#   [-DSTDERR=<regex>]   standard error must match; otherwise it must be empty
#   [-DSTDOUT=<regex>]   standard output must match
#   [-DLINES=<n>]        zoz7-shade: exactly n output lines, each a whole JSON
#                        object, the last one ended
#   [-DERROR=<regex>] [-DERROR_LINES=<n>]  zoz7-shade: n of those lines (all,
#                        by default) are {"error": ...} with a message that
#                        matches; the others are results
#   [-DNO_FILE=<path>]   zoz7-preview: no picture there, and no temporary file
#                        beside it
#   [-DCOPY=a|b]         files copied into the scratch folder first
#   [-DOUTPUT=<kind>]    zoz7-preview's -o: makes WORK/picture.png first, as
#                        fifo, directory, device (a character device, 1,3:
#                        only root may make one; the case says "skipped"
#                        otherwise), file (a picture of an earlier run,
#                        mode 640), readonly (such a file, mode 444: for
#                        anyone but root, who may write it), link:<target>
#                        or hard:<target> (a link to a file in WORK);
#                        link:old.png also makes old.png as file does;
#                        - makes nothing, and the folder is still checked
#   [-DWRITES=<name>]    the one file in WORK the run may change; it must
#                        then be a PNG with the mode it had. Every other
#                        entry of WORK, links included, must stay as it was
#                        (type, inode, size, mode, links, contents), and no
#                        entry may be added
# ARGS may name @WORK@, the scratch folder, @LONG@, 100000 letters, and
# @xHH@, the byte HH (which need not be UTF-8).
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
elseif(MAKE STREQUAL "long_key" OR MAKE STREQUAL "long_duplicate_key")
  string(REPEAT "k" 1000 kilobyte)
  string(REPEAT "${kilobyte}" 100000 key)
  if(MAKE STREQUAL "long_key")
    file(WRITE ${WORK}/input.jsonl "{\"${key}\": 1}\n")
  else()
    file(WRITE ${WORK}/input.jsonl "{\"material\": \"complex\", \"${key}\": 1, \"${key}\": 2}\n")
  endif()
  set(key)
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
    "\"materials\": {${materials}\"m\": {\"material\": \"complex\", \"fields\": {\"diffuse_color\": [1, 1, 1]}}}, "
    "\"lights\": [${lights}{\"kind\": \"ambient\", \"color\": [1, 1, 1]}], "
    "\"objects\": [{\"kind\": \"sphere\", \"center\": [0, 0, 0], \"radius\": 1, \"material\": \"m\"}]}\n")
endif()

string(REPLACE "|" ";" copies "${COPY}")
foreach(copy IN LISTS copies)
  file(COPY ${copy} DESTINATION ${WORK})
endforeach()

if(DEFINED OUTPUT)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(made ${WORK}/picture.png)
if(OUTPUT MATCHES "^(file|readonly|link:old.png)$")
  set(old ${made})
  if(OUTPUT STREQUAL "link:old.png")
    set(old ${WORK}/old.png)
  endif()
  file(WRITE ${old} "the picture of an earlier run")
  file(CHMOD ${old} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
  if(OUTPUT STREQUAL "readonly")
    if(uid STREQUAL "0")
      message(STATUS "skipped: root may write a read-only file")
      return()
    endif()
    file(CHMOD ${old} FILE_PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
  endif()
endif()
if(OUTPUT STREQUAL "fifo")
  execute_process(COMMAND mkfifo ${made} COMMAND_ERROR_IS_FATAL ANY)
elseif(OUTPUT STREQUAL "directory")
  file(MAKE_DIRECTORY ${made})
elseif(OUTPUT STREQUAL "device")
  if(NOT uid STREQUAL "0")
    message(STATUS "skipped: only root may make a device node")
    return()
  endif()
  execute_process(COMMAND mknod ${made} c 1 3 COMMAND_ERROR_IS_FATAL ANY)
elseif(OUTPUT MATCHES "^link:(.*)")
  file(CREATE_LINK ${CMAKE_MATCH_1} ${made} SYMBOLIC)
elseif(OUTPUT MATCHES "^hard:(.*)")
  file(CREATE_LINK ${WORK}/${CMAKE_MATCH_1} ${made})
endif()

# What each entry of WORK is: enough to tell it was replaced or changed.
function(describe_work out)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${WORK} ${WORK}/* ${WORK}/.*)
  list(SORT entries)
  set(all)
  foreach(entry IN LISTS entries)
    execute_process(COMMAND stat -c "%F %i %s %a %h" ${WORK}/${entry}
                    OUTPUT_VARIABLE about OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(about MATCHES "^regular" AND NOT IS_SYMLINK ${WORK}/${entry})
      file(SHA256 ${WORK}/${entry} sum)
      string(APPEND about " ${sum}")
    endif()
    list(APPEND all "${entry}: ${about}")
  endforeach()
  set(${out} "${all}" PARENT_SCOPE)
endfunction()
if(DEFINED OUTPUT)
  describe_work(before)
endif()

string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "@WORK@" "${WORK}" args "${args}")
string(REPEAT "a" 100000 long)
string(REPLACE "@LONG@" "${long}" args "${args}")
string(REGEX MATCHALL "@x[0-9a-f][0-9a-f]@" bytes "${args}")
list(REMOVE_DUPLICATES bytes)
foreach(escape IN LISTS bytes)
  string(SUBSTRING "${escape}" 2 2 hex)
  math(EXPR code "0x${hex}")
  string(ASCII ${code} byte)
  string(REPLACE "${escape}" "${byte}" args "${args}")
endforeach()
set(input)
if(DEFINED INPUT)
  set(input INPUT_FILE ${INPUT})
endif()
if(DEFINED CWD)
  list(APPEND input WORKING_DIRECTORY ${CWD})
endif()
if(DEFINED STDOUT_FILE)
  set(output OUTPUT_FILE ${STDOUT_FILE})
else()
  set(output OUTPUT_VARIABLE out)
endif()
execute_process(
  COMMAND ${EMULATOR} ${TOOL} ${args}
  ${input}
  ${output}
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

if(DEFINED MAX_LINE)
  foreach(stream out err)
    string(REPLACE ";" "," text "${${stream}}")
    string(REPLACE "\n" ";" text "${text}")
    foreach(line IN LISTS text)
      string(LENGTH "${line}" length)
      if(length GREATER MAX_LINE)
        message(FATAL_ERROR "a line of ${length} bytes, more than ${MAX_LINE}\n${said}")
      endif()
    endforeach()
  endforeach()
endif()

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
if(DEFINED OUTPUT)
  describe_work(after)
  if(DEFINED WRITES)
    set(written ${WORK}/${WRITES})
    file(READ ${written} signature LIMIT 8 HEX)
    if(NOT signature STREQUAL "89504e470d0a1a0a")
      message(FATAL_ERROR "${WRITES} is not a PNG\n${said}")
    endif()
    # The mode it had, or a new file's.
    execute_process(COMMAND sh -c "printf %o $((0666 & ~$(umask)))" OUTPUT_VARIABLE mode_before)
    foreach(entry IN LISTS before)
      if(entry MATCHES "^${WRITES}: regular file [0-9]+ [0-9]+ ([0-7]+) ")
        set(mode_before ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(FILTER before EXCLUDE REGEX "^${WRITES}: ")
    list(FILTER after EXCLUDE REGEX "^${WRITES}: ")
    execute_process(COMMAND stat -c "%a" ${written} OUTPUT_VARIABLE mode_after
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode_after STREQUAL mode_before)
      message(FATAL_ERROR "${WRITES} has mode ${mode_after}, not ${mode_before}\n${said}")
    endif()
  endif()
  if(NOT before STREQUAL after)
    string(REPLACE ";" "\n  " before "${before}")
    string(REPLACE ";" "\n  " after "${after}")
    message(FATAL_ERROR "the scratch folder changed\nbefore:\n  ${before}\nafter:\n  ${after}\n${said}")
  endif()
endif()
message(STATUS "${said}")
