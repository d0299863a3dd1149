add_library(zoz7_warnings INTERFACE)
add_library(zoz7::warnings ALIAS zoz7_warnings)

target_compile_options(zoz7_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual
    # A silent float-to-double promotion is where a rounding goes missing.
    -Wdouble-promotion
    -Wconversion -Wsign-conversion
  >)

option(ZOZ7_WERROR "Treat warnings as errors" OFF)
if(ZOZ7_WERROR)
  target_compile_options(zoz7_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>)
endif()
