# Exact arithmetic whatever the user's flags: every float and double
# operation in the library must be one IEEE operation of its type.
# These options come after CMAKE_CXX_FLAGS on the command line, so they win
# over -ffast-math or -march=native given there.
add_library(zoz7_arithmetic INTERFACE)
add_library(zoz7::arithmetic ALIAS zoz7_arithmetic)

target_compile_options(zoz7_arithmetic INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:
    # A product fused into the following sum skips a rounding; GCC fuses by
    # default wherever the target has FMA.
    -ffp-contract=off
    -fno-fast-math
    -fno-associative-math
    -fno-reciprocal-math
    -fno-finite-math-only
    -fsigned-zeros
  >)

# 32-bit x86: x87 keeps excess precision in its registers and quiets
# signalling NaNs on load; SSE2 rounds every operation to its type.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86|X86|AMD64|x86_64)$")
  target_compile_options(zoz7_arithmetic INTERFACE -msse2 -mfpmath=sse)
endif()
