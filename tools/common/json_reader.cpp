#include "tools/common/json_reader.h"

#include <utility>
#include <vector>

#include "tools/common/excerpt.h"

namespace zoz7::tools {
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

// Builds the value as nlohmann's own parser does, and checks as it goes:
// nesting, and each key against the keys its object already holds. Every
// step is constant work (a key costs one lookup in its object), so a scene of
// a million lights reads in time and memory linear in its size; a parse
// callback would do the same checks but has the library search the
// enclosing container at the end of every object.
class Strict_Builder {
public:
    using string_t = json::string_t;

    json take() { return std::move(root_); }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, string_t const&) { return add(value); }
    bool string(string_t& value) { return add(std::move(value)); }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        auto& object = open_.back()->get_ref<json::object_t&>();
        auto const [place, inserted] = object.try_emplace(std::move(key));
        if (!inserted) throw Description_Error("duplicate key " + quote(place->first));
        element_ = &place->second;
        return true;
    }

    // The library's own exception, of its own type, so that the caller can
    // tell a syntax error from a number out of range.
    template <class Exception>
    bool parse_error(std::size_t, std::string const&, Exception const& e) {
        throw e;
    }

private:
    template <class Value>
    bool add(Value&& value) {
        place() = json(std::forward<Value>(value));
        return true;
    }

    // Where the next value goes: the root, the end of the open array, or the
    // member whose key came last.
    json& place() {
        if (open_.empty()) return root_;
        if (json& array = *open_.back(); array.is_array()) {
            auto& elements = array.get_ref<json::array_t&>();
            elements.emplace_back();
            return elements.back();
        }
        return *element_;
    }

    bool open(json::value_t kind) {
        // Depth counts the containers around this one, as a parse callback
        // would see it.
        if (open_.size() > static_cast<std::size_t>(max_json_depth)) too_deep();
        json& value = place();
        value = json(kind);
        open_.push_back(&value);
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json root_;
    std::vector<json*> open_;  // the arrays and objects still open, outermost first
    json* element_ = nullptr;
};

}  // namespace

json parse_json(std::string_view text) {
    Strict_Builder builder;
    try {
        json::sax_parse(text.begin(), text.end(), &builder);
        return builder.take();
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

}  // namespace zoz7::tools
