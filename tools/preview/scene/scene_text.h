// A scene file's text edited in place: what the editor's save writes, so
// that a file under version control changes only where a value changed.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/numbers.h"

namespace zoz7::preview {

// Where each value of a JSON text is written. Offsets are bytes of the
// text; a member of an array has no key (key_begin == key_end == begin).
struct Json_Span {
    enum class Kind { object, array, scalar };
    struct Member {
        std::string key;  // decoded
        std::size_t key_begin = 0, key_end = 0;
        Json_Span const* value = nullptr;
    };
    Kind kind = Kind::scalar;
    std::size_t begin = 0, end = 0;
    std::vector<Member> members;
};

// The spans of a text that parse_json reads (the caller checks that first);
// throws Description_Error for anything else. The spans live in the
// returned tree, whose first node is the whole text's value.
class Json_Spans {
public:
    explicit Json_Spans(std::string_view text);
    Json_Span const& root() const { return nodes_.front(); }

private:
    std::deque<Json_Span> nodes_;  // members point into it: a deque keeps them in place
};

// The text a value typed into the editor is written as: a JSON number when
// the string is a plain decimal that reads as a number to exactly the same
// float, double and integer as it reads as a string (so "0.5" becomes 0.5,
// but "-0", "1e999" and a decimal whose float would round twice stay
// strings), otherwise the value as JSON.
std::string value_text(zoz7::tools::json const& value);

// original with the values that differ in edited replaced where they are
// written, members edited out removed with their separator, and members
// edited in added after the last one, each on one line, separated as the
// object's members already are; an object moved to a new key (a material
// renamed) keeps its place, only its key rewritten. Every byte outside
// those values is kept.
// A value is unchanged when it is equal as JSON, or when the edited one is a
// string value_text writes as that same number (the editor holds typed
// numbers as strings). Both texts must parse, and the result must read as
// edited does; throws Description_Error otherwise.
std::string edit_in_place(std::string_view original, std::string_view edited);

}  // namespace zoz7::preview
