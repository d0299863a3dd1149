# Sanitizer builds (presets asan, tsan and fuzz). ZOZ7_SANITIZE lists the
# sanitizers as -fsanitize takes them; they apply to every target of the
# build, the stand-in host, GoogleTest and the tools included, so that a
# fault is seen whichever module it is in.
set(ZOZ7_SANITIZE "" CACHE STRING
  "Sanitizers for every target, as -fsanitize takes them: address,undefined or thread")

if(NOT ZOZ7_SANITIZE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(FATAL_ERROR "ZOZ7_SANITIZE needs GCC or Clang")
endif()

# A finding stops the program, so that no test passes past one.
add_compile_options(-fsanitize=${ZOZ7_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=${ZOZ7_SANITIZE})

if(ZOZ7_SANITIZE MATCHES "undefined")
  # The vptr check of a downcast refers to the target class's type
  # information from the module that casts. The material data classes keep
  # theirs inside the library (only their constructors and operations are
  # exported), so a test or tool that casts a record to its class would not
  # link. Every other check of the undefined sanitizer stays on.
  add_compile_options(-fno-sanitize=vptr)
endif()
