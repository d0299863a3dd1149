# Writes OUTPUT, a C++ source holding files as byte arrays, in one of three
# forms:
#   cmake -DOUTPUT=<file.cpp> -DFILES=a.html|b.css -P embed_files.cmake
#     each of FILES (separated by |), with the table that
#     serve/editor_assets.h declares;
#   cmake -DOUTPUT=<file.cpp> -DTEXT=<file.txt> -DSYMBOL=<name> -DHEADER=<path> -P embed_files.cmake
#     TEXT as the char array SYMBOL (in zoz7::preview) that HEADER
#     declares, with a NUL after the text;
#   cmake -DOUTPUT=<file.cpp> -DFILES=presets.json -DSYMBOL=<name> -P embed_files.cmake
#     the one file of FILES as `unsigned char const SYMBOL[]` and
#     `std::size_t const SYMBOL_size` (its bytes, without the 0 after them).

# The bytes of file as array elements, 16 a line, and their number.
function(file_bytes file bytes_var size_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()

if(DEFINED TEXT)
  file_bytes(${TEXT} bytes size)
  # As character literals, which any byte can be.
  string(REGEX REPLACE "0x(..)," "'\\\\x\\1'," bytes "${bytes}")
  get_filename_component(name ${TEXT} NAME)
  file(WRITE ${OUTPUT}.new "// Written by tools/preview/embed_files.cmake from ${name}.
#include \"${HEADER}\"

namespace zoz7::preview {

char const ${SYMBOL}[] = {
    ${bytes}0};

}  // namespace zoz7::preview
")
elseif(DEFINED SYMBOL)
  string(REPLACE "|" ";" files "${FILES}")
  list(GET files 0 file)
  file_bytes(${file} bytes size)
  get_filename_component(name ${file} NAME)
  file(WRITE ${OUTPUT}.new "// Written by tools/preview/embed_files.cmake from ${name}.
#include <cstddef>

namespace zoz7::preview {

extern unsigned char const ${SYMBOL}[];
extern std::size_t const ${SYMBOL}_size;
unsigned char const ${SYMBOL}[] = {
    ${bytes}0};
std::size_t const ${SYMBOL}_size = ${size};

}  // namespace zoz7::preview
")
else()
  string(REPLACE "|" ";" files "${FILES}")
  set(arrays "")
  set(table "")
  set(i 0)
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME)
    get_filename_component(ext ${file} LAST_EXT)
    if(ext STREQUAL ".html")
      set(type "text/html; charset=utf-8")
    elseif(ext STREQUAL ".css")
      set(type "text/css; charset=utf-8")
    elseif(ext STREQUAL ".js")
      set(type "text/javascript; charset=utf-8")
    else()
      message(FATAL_ERROR "no Content-Type for ${file}")
    endif()
    file_bytes(${file} bytes size)
    string(APPEND arrays "unsigned char const asset_${i}[] = {\n    ${bytes}0};\n")
    string(APPEND table "    {\"/${name}\", \"${type}\", asset_${i}, ${size}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  file(WRITE ${OUTPUT}.new "// Written by tools/preview/embed_files.cmake from tools/preview/serve/editor/.
#include \"tools/preview/serve/editor_assets.h\"

namespace zoz7::preview {
namespace {
${arrays}}  // namespace

Editor_Asset const editor_assets[] = {
${table}};
std::size_t const editor_asset_count = ${i};

}  // namespace zoz7::preview
")
endif()
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
