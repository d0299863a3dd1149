#include "tools/preview/serve/requests.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "tools/common/description.h"
#include "tools/common/excerpt.h"

namespace zoz7::preview {

void refuse(int status, std::string message, json extra) {
    throw Request_Error{status, std::move(message), std::move(extra)};
}

json request_body(httplib::Request const& req, std::initializer_list<std::string_view> keys) {
    json body;
    try {
        body = zoz7::tools::parse_json(req.body);
    } catch (zoz7::tools::Description_Error const& e) {
        refuse(400, std::string("request: ") + e.what());
    }
    if (!body.is_object()) refuse(400, "request: expected an object");
    for (auto const& [key, value] : body.items()) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            refuse(400, "request: unknown key " + zoz7::tools::quote(key));
        }
    }
    return body;
}

std::string string_member(json const& body, char const* key) {
    auto const it = body.find(key);
    if (it == body.end()) refuse(400, std::string("request: ") + key + " is missing");
    if (!it->is_string()) refuse(400, std::string("request: ") + key + ": expected a string");
    return it->get<std::string>();
}

std::optional<std::string> option_text(json const& body, char const* key) {
    auto const it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return it->dump();
}

}  // namespace zoz7::preview
