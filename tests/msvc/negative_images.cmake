# The image checks fail on images that lack what they check. The images are
# built here, checked and removed, so that no bad image stays among the
# build's: run as
#   cmake -DBUILD_DIR=<build> -DTARGETS=<t>|<t>... -DIMAGES=<image>|<image>...
#         -DEXPECTS=<kind>,<kind>...|... -DCHECKS=<image_checks.cmake>
#         -DREADOBJ=... -DOBJDUMP=... -DFORBIDDEN=<folder>|... -P negative_images.cmake
# where each image's EXPECTS are the kinds of failure it must give, no more
# and no fewer.
cmake_minimum_required(VERSION 3.25)

foreach(list TARGETS IMAGES EXPECTS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
# What is removed after: the images and their symbol files.
set(made ${IMAGES})
foreach(image IN LISTS IMAGES)
  string(REGEX REPLACE "\\.[^./]*$" ".pdb" symbols "${image}")
  list(APPEND made ${symbols})
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGETS}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${made})
  message(FATAL_ERROR "could not build ${TARGETS}:\n${output}")
endif()

set(failed)
foreach(image expect IN ZIP_LISTS IMAGES EXPECTS)
  string(REPLACE "," "|" expect "${expect}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DREADOBJ=${READOBJ} -DOBJDUMP=${OBJDUMP} -DIMAGES=${image}
            "-DFORBIDDEN=${FORBIDDEN}" "-DEXPECT=${expect}" -P ${CHECKS}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  message("${output}")
  if(NOT result EQUAL 0)
    list(APPEND failed ${image})
  endif()
endforeach()
file(REMOVE ${made})
if(failed)
  message(FATAL_ERROR "the image checks did not fail as they should on: ${failed}")
endif()
