// The editor's token: what every request but the page's own files must
// carry, so that other users and programs on this machine cannot use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zoz7::preview {

// The header the page sends the server's token in.
constexpr char const* token_header = "X-Zoz7-Token";

// Characters of a token, at least: 128 bits written as hex.
constexpr std::size_t min_token_size = 32;

// A new token: 256 bits of the system's random source, as hex. Throws
// File_Error when the source cannot be read.
std::string random_token();

// The token --token-file FILE holds: one line of letters, digits and
// "-._~" (it goes into the URL as it is), at least min_token_size of them,
// in a regular file that only its owner may read or write. Throws File_Error
// saying which of those it is not.
std::string read_token_file(std::string const& path);

// Whether a request's token is the server's, in a time that depends only on
// the server's token: how much of a guess was right must not show in how
// long its refusal takes.
bool same_token(std::string_view given, std::string_view token);

}  // namespace zoz7::preview
