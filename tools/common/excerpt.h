// What a message shows of the input it reports. Input may be any bytes and
// any length (a key of 100 MB, a command-line text that is not UTF-8), and a
// message must stay one short, readable line that every reader of it, JSON
// included, can take: so it shows at most excerpt_limit characters, bytes
// that are not printable UTF-8 as \xHH, and says how much it left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/common/numbers.h"

namespace zoz7::tools {

// Characters of input that one excerpt shows, at most: of a key, a value or
// a command-line text, and of a file name, which must show enough of a
// usual path to tell which file it is.
constexpr std::size_t excerpt_limit = 60;
constexpr std::size_t file_name_limit = 240;

// text as it is when short and printable; otherwise with every control
// character, DEL and byte that is not part of valid UTF-8 as \xHH, cut after
// limit characters, with "... (N more bytes)" after the cut.
std::string excerpt(std::string_view text, std::size_t limit = excerpt_limit);

// A file name, as excerpt with file_name_limit.
inline std::string file_name(std::string_view path) { return excerpt(path, file_name_limit); }

// The same in double quotes, with " and \ escaped: "abc", "\xca",
// "aaaa..."... (99940 more bytes).
std::string quote(std::string_view text);

// A JSON value as a message names it: a string quoted as above, a number,
// true, false or null as written, and "an array" or "an object".
std::string brief(json const& value);

// A message of the JSON library, whose quoted token ('...') may hold input
// of any size and bytes, with that token excerpted.
std::string library_message(std::string_view what);

}  // namespace zoz7::tools
