// The editor's requests: a JSON body read as its API takes it, and a fault
// in one with the status it is answered with.
#pragma once

#include <httplib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/json_reader.h"

namespace zoz7::preview {

using zoz7::tools::json;

// A fault in a request, with the status it is answered with.
struct Request_Error {
    int status;
    std::string message;
    json extra = json::object();  // keys of the answer beside "error"
};

// Throws Request_Error.
[[noreturn]] void refuse(int status, std::string message, json extra = json::object());

// The request body as an object holding only the keys given; refuses
// (400) anything else.
json request_body(httplib::Request const& req, std::initializer_list<std::string_view> keys);
// A member that must be a string.
std::string string_member(json const& body, char const* key);
// A number of the command line, as its text: "64" or 64; none when absent or null.
std::optional<std::string> option_text(json const& body, char const* key);

}  // namespace zoz7::preview
