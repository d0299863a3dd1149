#include "tools/common/json_reader.h"

#include <set>
#include <vector>

#include "tools/common/excerpt.h"

namespace zoz7_tools {
namespace {

// Line and column of a byte offset.
std::string position(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    // A one-line text (a description line) needs only the column.
    if (text.find('\n') == std::string_view::npos) return "column " + std::to_string(column);
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Printing a value, as an error message may, recurses once a level, so a few
// hundred thousand brackets would overflow the stack; no description or
// scene needs more than a handful of levels.
[[noreturn]] void too_deep() {
    throw Description_Error("invalid JSON: arrays and objects nested more than " +
                            std::to_string(max_json_depth) + " deep");
}

}  // namespace

json parse_json(std::string_view text) {
    std::vector<std::set<std::string>> keys;
    auto strict = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::array_start:
                if (depth > max_json_depth) too_deep();
                break;
            case json::parse_event_t::object_start:
                if (depth > max_json_depth) too_deep();
                keys.emplace_back();
                break;
            case json::parse_event_t::object_end: keys.pop_back(); break;
            case json::parse_event_t::key: {
                std::string const& key = parsed.get_ref<std::string const&>();
                if (!keys.back().insert(key).second) {
                    throw Description_Error("duplicate key " + quote(key));
                }
                break;
            }
            default: break;
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), strict);
    } catch (json::parse_error const& e) {
        // The library's message carries its own position; say it plainly.
        std::string what = e.what();
        std::size_t const colon = what.find("syntax error");
        std::string const detail = colon == std::string::npos ? what : what.substr(colon);
        // byte is 1-based and points just past the offending character.
        std::size_t const offset = e.byte > 0 ? e.byte - 1 : 0;
        throw Description_Error(position(text, offset) +
                                ": invalid JSON: " + library_message(detail));
    } catch (json::exception const& e) {
        // A number beyond a double's range (1e400): the library names the
        // number but not where it is.
        std::string const what = e.what();
        std::size_t const tag = what.find("] ");
        throw Description_Error("invalid JSON: " + library_message(tag == std::string::npos
                                                                       ? what
                                                                       : what.substr(tag + 2)));
    }
}

}  // namespace zoz7_tools
