# The host's declarations stand alone: each header of host/ compiles as a
# translation unit of its own, warning-free, and reads nothing of the
# repository outside host/ (the handles' counting is the library's, and the
# library's sources include core/counted.h themselves). Run as
#   cmake -DCXX=<compiler> [-DFLAGS=<flags;...>] -DSOURCE_DIR=<repository>
#         -P host_headers.cmake
# FLAGS carries what the build's compiler needs for its target (a cross
# target, the system headers' folder).
cmake_minimum_required(VERSION 3.25)

foreach(required CXX SOURCE_DIR)
  if(NOT ${required})
    message(FATAL_ERROR "${required} not given")
  endif()
endforeach()

file(GLOB headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/host/*.h)
if(NOT headers)
  message(FATAL_ERROR "no headers in ${SOURCE_DIR}/host")
endif()
# An empty translation unit that includes the header first.
set(compile ${CXX} ${FLAGS} -std=c++17 -Wall -Wextra -Werror -I${SOURCE_DIR} -x c++ /dev/null
    -include)

set(failures)
foreach(header IN LISTS headers)
  execute_process(COMMAND ${compile} ${SOURCE_DIR}/${header} -fsyntax-only
    ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failures "${header} does not compile alone:\n${error}")
    continue()
  endif()
  # The headers it reads, system headers left out.
  execute_process(COMMAND ${compile} ${SOURCE_DIR}/${header} -MM
    OUTPUT_VARIABLE rule ERROR_VARIABLE error RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failures "${header}: no dependencies:\n${error}")
    continue()
  endif()
  string(REPLACE "\\\n" " " rule "${rule}")
  string(REGEX REPLACE "^[^:]*:" "" rule "${rule}")
  separate_arguments(read UNIX_COMMAND "${rule}")
  list(REMOVE_ITEM read /dev/null)
  set(names)
  foreach(path IN LISTS read)
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${path})
    list(APPEND names ${relative})
    if(NOT relative MATCHES "^host/[^/]+\\.h$")
      list(APPEND failures "${header} reads ${relative}, which is not the host's")
    endif()
  endforeach()
  list(JOIN names " " names)
  message(STATUS "${header} compiles alone, reading ${names}")
endforeach()

# A handle copied and destroyed with the host's headers alone is an error the
# compiler names (its copy and destructor are declared inline, and defined
# only by core/counted.h), never a silent call to a function that nothing
# exports; with core/counted.h it compiles.
set(copy_a_handle "OL_Texture copy(OL_Texture const& t) { return t; }\n")
foreach(includes "host/ruvoz7.h" "host/ruvoz7.h;core/counted.h")
  set(compile_with ${CXX} ${FLAGS} -std=c++17 -Wall -Wextra -Werror -I${SOURCE_DIR})
  foreach(header IN LISTS includes)
    list(APPEND compile_with -include ${SOURCE_DIR}/${header})
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${copy_a_handle}"
                  COMMAND ${compile_with} -fsyntax-only -x c++ -
    ERROR_VARIABLE error RESULT_VARIABLE result)
  if(includes STREQUAL "host/ruvoz7.h")
    if(result EQUAL 0 OR NOT error MATCHES "OL_Texture")
      list(APPEND failures "a handle copied with the host's headers alone compiles:\n${error}")
    endif()
  elseif(NOT result EQUAL 0)
    list(APPEND failures "a handle copied with core/counted.h does not compile:\n${error}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
