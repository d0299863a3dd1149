/*
 * Rewrites one JSON text so that it reads as a second one, while the bytes around the changed
 * values stay as they were. edit_in_place parses both texts, Scanner records where each value of
 * the original stands, and Differ walks that tree beside the edited JSON, collecting Edits. Each
 * Edit holds offsets into the original, so none can be applied until all are collected; they are
 * then sorted and spliced in one pass. Scanner checks only the structure it steps over, so
 * parse_json has to accept the original first. The finished text is parsed again and compared with
 * what was asked for.
 */
#include "tools/preview/scene/scene_text.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>

#include "tools/common/json_reader.h"

namespace zoz7::preview {

using zoz7::tools::Description_Error;
using zoz7::tools::json;

namespace {

[[noreturn]] void not_json(std::size_t at) {
    throw Description_Error("byte " + std::to_string(at) + ": not the JSON the scene read");
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A plain JSON number, as the grammar has it: no sign but "-", no leading
// zeros, digits on both sides of a point.
bool is_json_number(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t const from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t const whole = digits();
    // Steps back to the first digit: "007" has three digits and begins with 0, so it is refused,
    // while "0" has one and passes. "-0" passes here too and is left to as_number.
    if (whole == 0 || (whole > 1 && s[i - whole] == '0')) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    // Anything left over, as in "1.5x" or "1 ", makes it no number.
    return i == s.size();
}

// Whether a reader takes the number as it takes the string it is to
// replace: to the same value, if it takes the string at all (an integer
// field refuses a string, so what a number would do there is moot).
template <class Read>
bool reads_alike(json const& number, json const& string, Read read) {
    // The string is read first. If that throws, y stays empty and the answer is true; if only the
    // number throws, y is set and x is not, so the two differ.
    std::optional<decltype(read(string))> x, y;
    try {
        y = read(string);
        x = read(number);
    } catch (Description_Error const&) {
    }
    return !y || x == y;
}

// Gives the number a string can be replaced by, or nothing when the value is no string, is not
// spelled as a JSON number, or would read differently through one of the three readers below.
std::optional<json> as_number(json const& value) {
    if (!value.is_string()) return std::nullopt;
    std::string const& s = value.get_ref<std::string const&>();
    if (!is_json_number(s)) return std::nullopt;
    json number;
    try {
        number = zoz7::tools::parse_json(s);
    } catch (Description_Error const&) {
        return std::nullopt;  // beyond a double: only the string says what it means
    }
    if (!reads_alike(number, value,
                     [](json const& v) { return zoz7::tools::read_float_bits(v, ""); }) ||
        !reads_alike(number, value,
                     [](json const& v) { return zoz7::tools::read_double_bits(v, ""); }) ||
        !reads_alike(number, value, [](json const& v) { return zoz7::tools::read_int(v, ""); })) {
        return std::nullopt;
    }
    return number;
}

// A value written anew: on one line, members separated as ", " and ": ".
std::string compact_text(json const& value) {
    // For example {"a":["0.5",true]} comes out as {"a": [0.5, true]}: the scalars go through
    // value_text, which drops the quotes of a typed number. A size above 1 means something already
    // follows the opening bracket, so a separator is due.
    if (value.is_object()) {
        std::string out = "{";
        for (auto const& [key, member] : value.items()) {
            if (out.size() > 1) out += ", ";
            out += json(key).dump() + ": " + compact_text(member);
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        for (json const& member : value) {
            if (out.size() > 1) out += ", ";
            out += compact_text(member);
        }
        return out + "]";
    }
    return value_text(value);
}

// Typed numbers as the numbers they are written as, for comparing meanings.
json with_numbers(json const& value) {
    if (auto number = as_number(value)) return *number;
    if (!value.is_structured()) return value;
    // The copy keeps the keys and the order; only the values are replaced, at every depth.
    json out = value;
    for (auto& member : out) member = with_numbers(member);
    return out;
}

// A recursive descent over the text with one cursor, at_. Each method starts at the cursor and
// leaves it just past what it read, or throws with the offset where the text stopped fitting.
class Scanner {
public:
    Scanner(std::string_view text, std::deque<Json_Span>& nodes) : text_(text), nodes_(nodes) {}

    void whole() {
        skip_space();
        value();
        skip_space();
        if (at_ != text_.size()) not_json(at_);
    }

private:
    Json_Span const& value() {
        // The node is made before its children, so the root is the first in the deque, as
        // Json_Spans::root expects. The reference outlives the recursive calls because
        // emplace_back on a deque does not move existing elements.
        Json_Span& node = nodes_.emplace_back();
        node.begin = at_;
        char const c = peek();
        if (c == '{' || c == '[') {
            node.kind = c == '{' ? Json_Span::Kind::object : Json_Span::Kind::array;
            char const close = c == '{' ? '}' : ']';
            ++at_;
            skip_space();
            if (peek() == close) {
                ++at_;
            } else {
                for (;;) {
                    Json_Span::Member m;
                    // An array's member keeps this empty key at its value's first byte, so
                    // key_begin is where a member starts in both kinds of container, and Differ
                    // can cut by it without asking which it has.
                    m.key_begin = m.key_end = at_;
                    if (c == '{') {
                        string();
                        m.key_end = at_;
                        m.key =
                            zoz7::tools::parse_json(text_.substr(m.key_begin, at_ - m.key_begin))
                                .get<std::string>();
                        skip_space();
                        expect(':');
                        skip_space();
                    }
                    m.value = &value();
                    node.members.push_back(std::move(m));
                    skip_space();
                    if (peek() == close) {
                        ++at_;
                        break;
                    }
                    expect(',');
                    skip_space();
                }
            }
        } else if (c == '"') {
            string();
        } else {
            // A number or word runs up to a space, a comma or a closing bracket; its spelling is
            // not checked here.
            while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != ',' &&
                   text_[at_] != ']' && text_[at_] != '}') {
                ++at_;
            }
            // Nothing was consumed, as after the comma in "[1,]", where a bracket stands in the
            // value's place.
            if (at_ == node.begin) not_json(at_);
        }
        node.end = at_;
        return node;
    }

    // A backslash takes the byte after it along, so the quote in "a\"b" does not end the string.
    // With a backslash as the last byte the cursor lands one past the end, which is why peek tests
    // with >= and not ==.
    void string() {
        expect('"');
        while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2u : 1u;
        expect('"');
    }

    char peek() const {
        if (at_ >= text_.size()) not_json(at_);
        return text_[at_];
    }

    void expect(char c) {
        if (peek() != c) not_json(at_);
        ++at_;
    }

    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    }

    std::string_view text_;
    std::deque<Json_Span>& nodes_;
    std::size_t at_ = 0;
};

// Bytes begin up to, not including, end of the original give way to text. Equal offsets make an
// insertion, an empty text a removal.
struct Edit {
    std::size_t begin, end;
    std::string text;
};

class Differ {
public:
    explicit Differ(std::string_view text) : text_(text) {}

    // Containers of the same kind are compared member by member, so a change deep inside touches
    // only its own bytes. A value that changes kind, such as an object that becomes an array, is
    // written anew as a whole.
    void value(Json_Span const& old, json const& now) {
        bool const object = old.kind == Json_Span::Kind::object && now.is_object();
        bool const array = old.kind == Json_Span::Kind::array && now.is_array();
        if (object || array) return members(old, now);
        if (old.kind == Json_Span::Kind::scalar && !now.is_structured()) {
            json const was = zoz7::tools::parse_json(span(old.begin, old.end));
            if (was == now) return;
            // A file's 0.50 against the page's "0.5" is the same number, so the file keeps its own
            // spelling.
            if (auto const number = as_number(now); number && was.is_number() && *number == was) {
                return;
            }
        }
        replace(old.begin, old.end, compact_text(now));
    }

    std::vector<Edit> take() { return std::move(edits_); }

private:
    // An object's members by key, an array's by place; the ones kept stay
    // where they are.
    void members(Json_Span const& old, json const& now) {
        bool const object = old.kind == Json_Span::Kind::object;
        auto const& m = old.members;
        std::map<std::size_t, std::string> renamed;
        if (object) renamed = renames(old, now);
        // The key a member goes by in the edited object: its new one if renamed, else the one in
        // the file.
        auto const key_now = [&](std::size_t i) {
            auto const r = renamed.find(i);
            return r != renamed.end() ? r->second : m[i].key;
        };
        // Array elements have no identity but their index: going from [a,b,c] to [b,c] rewrites
        // the first two in place and removes the third.
        auto const kept = [&](std::size_t i) {
            return object ? now.contains(key_now(i)) : i < now.size();
        };
        std::vector<std::size_t> keep;
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (kept(i)) keep.push_back(i);
        }
        // With nothing kept, every member is new.
        if (keep.empty()) return replace(old.begin, old.end, compact_text(now));
        // At least one member is kept from here on, so keep.front(), m.front() and m.back() below
        // all exist.
        for (std::size_t i : keep) value(*m[i].value, object ? now.at(key_now(i)) : now.at(i));
        for (auto const& [i, key] : renamed)
            replace(m[i].key_begin, m[i].key_end, json(key).dump());

        // A member removed takes its separator with it: the one before it,
        // or for those before the first kept, the one after.
        if (keep.front() > 0) replace(m.front().key_begin, m[keep.front()].key_begin, "");
        for (std::size_t i = keep.front() + 1; i < m.size(); ++i) {
            // Cuts from the end of the previous value, kept or not. With b and c removed from a,
            // b, c, d the two cuts meet without overlapping, and the separator before d remains.
            if (!kept(i)) replace(m[i - 1].value->end, m[i].value->end, "");
        }

        // New members copy the file's own layout. With two or more members it is the bytes between
        // the last two, say a comma, a newline and the indent. With one, it is a comma and
        // whatever runs from the last newline before that member; on a single line it stays ", ".
        std::string between = ", ";
        if (m.size() > 1) {
            between = span(m[m.size() - 2].value->end, m.back().key_begin);
        } else if (std::size_t const line = span(old.begin, m.front().key_begin).rfind('\n');
                   line != std::string_view::npos) {
            between = "," + std::string(span(old.begin + line, m.front().key_begin));
        }
        // The first member's bytes between key and value, so a file that writes ":" without a
        // space gets no space in new members either.
        std::string const colon =
            object ? std::string(span(m.front().key_end, m.front().value->begin)) : "";
        std::string added;
        if (object) {
            for (auto const& item : now.items()) {
                // Named, not bound: clang's C++17 lambdas cannot capture a
                // structured binding.
                std::string const& key = item.key();
                // A rename's new key counts as known because its member is already in the text
                // under the old key; without this it would be written twice.
                bool const known =
                    std::any_of(m.begin(), m.end(),
                                [&](Json_Span::Member const& x) { return x.key == key; }) ||
                    std::any_of(renamed.begin(), renamed.end(),
                                [&](auto const& r) { return r.second == key; });
                if (!known)
                    added += between + json(key).dump() + colon + compact_text(item.value());
            }
        } else {
            for (std::size_t i = m.size(); i < now.size(); ++i) {
                added += between + compact_text(now[i]);
            }
        }
        if (!added.empty()) {
            // The insertion goes after the last kept member, not the last one in the file, since
            // those behind it are being cut. Such a cut starts at this same offset, and the sort
            // in edit_in_place puts the insertion first.
            std::size_t const last = m[keep.back()].value->end;
            replace(last, last, added);
        }
    }

    // Objects moved to a new key (a material renamed) stay where they are,
    // their key rewritten: each one gone whose value is one added's, and
    // when one object goes and one comes, those two.
    std::map<std::size_t, std::string> renames(Json_Span const& old, json const& now) const {
        std::vector<std::size_t> gone;
        for (std::size_t i = 0; i < old.members.size(); ++i) {
            if (old.members[i].value->kind == Json_Span::Kind::object &&
                !now.contains(old.members[i].key)) {
                gone.push_back(i);
            }
        }
        std::vector<std::string> added;
        for (auto const& item : now.items()) {
            std::string const& key = item.key();
            if (item.value().is_object() &&
                std::none_of(old.members.begin(), old.members.end(),
                             [&](Json_Span::Member const& x) { return x.key == key; })) {
                added.push_back(key);
            }
        }
        std::map<std::size_t, std::string> out;
        for (std::size_t i : gone) {
            // Both sides go through with_numbers, so a typed "0.5" does not hide that the object
            // is otherwise the same.
            json const was = with_numbers(zoz7::tools::parse_json(
                span(old.members[i].value->begin, old.members[i].value->end)));
            auto const same = std::find_if(added.begin(), added.end(), [&](std::string const& k) {
                return with_numbers(now.at(k)) == was;
            });
            if (same != added.end()) {
                out[i] = *same;
                // Each new key is used up once, so two equal objects that both moved get different
                // keys.
                added.erase(same);
            }
        }
        // The lone pair may differ in value, since a rename can come with an edit; value() then
        // finds the differences inside. out must be empty because one object gone and two added
        // can also leave a single key here, after a match that must not be overwritten.
        if (gone.size() == 1 && added.size() == 1 && out.empty()) out[gone.front()] = added.front();
        return out;
    }

    std::string_view span(std::size_t begin, std::size_t end) const {
        return text_.substr(begin, end - begin);
    }

    void replace(std::size_t begin, std::size_t end, std::string text) {
        edits_.push_back({begin, end, std::move(text)});
    }

    std::string_view text_;
    std::vector<Edit> edits_;
};

}  // namespace

Json_Spans::Json_Spans(std::string_view text) { Scanner(text, nodes_).whole(); }

std::string value_text(json const& value) {
    // Returns the characters as typed, not the parsed number printed again, so "1.50" is written
    // as 1.50.
    if (auto const number = as_number(value)) return value.get<std::string>();
    return value.dump();
}

std::string edit_in_place(std::string_view original, std::string_view edited) {
    // Run only for its exception: Scanner would accept a misspelled word such as tru as a scalar.
    zoz7::tools::parse_json(original);
    json const now = zoz7::tools::parse_json(edited);
    Json_Spans const spans(original);
    Differ differ(original);
    differ.value(spans.root(), now);
    std::vector<Edit> edits = differ.take();
    // An insertion before the removal that begins where it does.
    std::sort(edits.begin(), edits.end(), [](Edit const& a, Edit const& b) {
        return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
    });
    std::string out;
    // The first byte of the original not yet copied or replaced. In {"a": 1} with 1 becoming 2,
    // the edit covers bytes 6 to 7: six bytes are copied, "2" is written, and the copy resumes at
    // 7 with the brace.
    std::size_t at = 0;
    for (Edit const& e : edits) {
        if (e.begin < at) not_json(e.begin);  // overlapping edits: a fault here, not in the file
        out.append(original.substr(at, e.begin - at));
        out += e.text;
        at = e.end;
    }
    out.append(original.substr(at));
    // What was written must mean what the page sent, whatever went wrong here.
    if (with_numbers(zoz7::tools::parse_json(out)) != with_numbers(now)) {
        throw Description_Error("the edited text does not read as the edit");
    }
    return out;
}

}  // namespace zoz7::preview
