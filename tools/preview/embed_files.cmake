# Writes OUTPUT, a C++ source holding each of FILES (separated by |) as a
# byte array, with the table that editor_assets.h declares.
#   cmake -DOUTPUT=<file.cpp> -DFILES=a.html|b.css -P embed_files.cmake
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
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # 16 bytes a line.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "unsigned char const asset_${i}[] = {\n    ${bytes}0};\n")
  string(APPEND table "    {\"/${name}\", \"${type}\", asset_${i}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Written by tools/preview/embed_files.cmake from tools/preview/editor/.
#include \"tools/preview/editor_assets.h\"

namespace zoz7::preview {
namespace {
${arrays}}  // namespace

Editor_Asset const editor_assets[] = {
${table}};
std::size_t const editor_asset_count = ${i};

}  // namespace zoz7::preview
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
