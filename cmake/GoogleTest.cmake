# GoogleTest from the sources Debian ships (package googletest), built with
# this project's compiler and flags, so that it matches every configuration
# (sanitizers, -march=native, cross builds).
set(ZOZ7_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${ZOZ7_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest sources not found at ${ZOZ7_GOOGLETEST_SOURCE} "
                      "(install the Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${ZOZ7_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# zoz7_add_test(NAME <name> SOURCES <files...> [LIBRARIES <targets...>]
#               [LABELS <label>])
# The label "concurrency" marks the programs the ThreadSanitizer build runs.
# One label at most: gtest_discover_tests hands its properties on as one
# flat list, which would set the first of several and drop the rest.
function(zoz7_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE zoz7_test_support ${ARG_LIBRARIES} GTest::gmock_main
                                            zoz7_warnings)
  set(properties TIMEOUT 300)
  list(LENGTH ARG_LABELS labels)
  if(labels GREATER 1)
    message(FATAL_ERROR "zoz7_add_test(${ARG_NAME}): one label at most, not ${ARG_LABELS}")
  endif()
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()
