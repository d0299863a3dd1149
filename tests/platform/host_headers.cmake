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

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "${failures}")
endif()
