add_library(zoz7_warnings INTERFACE)
add_library(zoz7::warnings ALIAS zoz7_warnings)

target_compile_options(zoz7_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-qual
    # A silent float-to-double promotion is where a rounding goes missing.
    -Wdouble-promotion
    -Wconversion -Wsign-conversion
  >)

# Warnings as errors, for every target that links zoz7_warnings: CI's builds
# (ZOZ7_WERROR=ON in .ci/run, passed on by the Makefile) and the debug
# preset. Off by default: a compiler newer than Debian's finds warnings of
# its own, which should not stop a user's build. Every build here, the
# Microsoft C++ ABI one included, drives clang or gcc with GNU-style flags,
# so -Werror is the one spelling needed.
option(ZOZ7_WERROR "Treat warnings as errors" OFF)
if(ZOZ7_WERROR)
  target_compile_options(zoz7_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>)
endif()
