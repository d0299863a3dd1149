# Writes OUTPUT, a C++ source holding each of FILES (separated by |) as a
# byte array, with the table that editor_assets.h declares; or, given
# SYMBOL, the one file of FILES as `unsigned char const SYMBOL[]` and
# `std::size_t const SYMBOL_size` (its bytes, without the 0 after them).
#   cmake -DOUTPUT=<file.cpp> -DFILES=a.html|b.css -P embed_files.cmake
#   cmake -DOUTPUT=<file.cpp> -DFILES=presets.json -DSYMBOL=presets_text -P embed_files.cmake
string(REPLACE "|" ";" files "${FILES}")

# The bytes of file as "0x..," 16 a line, and their count.
function(file_bytes file bytes_var size_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()

if(DEFINED SYMBOL)
  list(GET files 0 file)
  file_bytes(${file} bytes size)
  get_filename_component(name ${file} NAME)
  set(text "// Written by tools/preview/embed_files.cmake from ${name}.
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
  set(text "// Written by tools/preview/embed_files.cmake from tools/preview/serve/editor/.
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
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
