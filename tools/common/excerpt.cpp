#include "tools/common/excerpt.h"

#include <cstdint>

namespace zoz7::tools {
namespace {

// The length of the valid UTF-8 sequence of a printable character at the
// start of text, or 0: a control character, DEL, a C1 control, an overlong
// form, a surrogate, a code point beyond U+10FFFF or a cut sequence.
std::size_t printable_length(std::string_view text) {
    auto const byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t const lead = byte(0);
    if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    bool const overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    bool const surrogate = code >= 0xd800 && code <= 0xdfff;
    bool const c1 = code >= 0x80 && code <= 0x9f;
    if (overlong || surrogate || c1 || code > 0x10ffff) return 0;
    return length;
}

// The shown form of text, up to limit characters, and how many bytes were
// left out.
std::string shown(std::string_view text, bool quote, std::size_t& left_out,
                  std::size_t limit = excerpt_limit) {
    static char const hex[] = "0123456789abcdef";
    std::string out;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < text.size() && characters < limit) {
        std::size_t const length = printable_length(text.substr(i));
        if (length == 0) {
            auto const b = static_cast<std::uint8_t>(text[i]);
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0x0fu];
            i += 1;
        } else {
            if (quote && (text[i] == '"' || text[i] == '\\')) out += '\\';
            out.append(text.substr(i, length));
            i += length;
        }
        ++characters;
    }
    left_out = text.size() - i;
    return out;
}

std::string more(std::size_t left_out) {
    return left_out == 0 ? std::string() : "... (" + std::to_string(left_out) + " more bytes)";
}

}  // namespace

std::string excerpt(std::string_view text, std::size_t limit) {
    std::size_t left_out = 0;
    std::string const out = shown(text, false, left_out, limit);
    return out + more(left_out);
}

std::string quote(std::string_view text) {
    std::size_t left_out = 0;
    std::string const out = shown(text, true, left_out);
    return "\"" + out + "\"" + more(left_out);
}

std::string brief(json const& value) {
    switch (value.type()) {
        case json::value_t::string:
            return quote(value.get_ref<std::string const&>());
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        case json::value_t::discarded:
            return "nothing";
        default:
            return value.dump();  // a number, true, false or null: short, and ASCII
    }
}

std::string library_message(std::string_view what) {
    // The library's own words are short; only the token is input.
    constexpr std::size_t own_words = 400;
    std::size_t left_out = 0;
    std::size_t const open = what.find('\'');
    std::size_t const close = what.rfind('\'');
    if (open == std::string_view::npos || close == open) {
        std::string const all = shown(what, false, left_out, own_words);
        return all + more(left_out);
    }
    std::string const token = shown(what.substr(open + 1, close - open - 1), false, left_out);
    std::size_t head_left = 0;
    std::size_t tail_left = 0;
    std::string const head = shown(what.substr(0, open), false, head_left, own_words);
    std::string const tail = shown(what.substr(close + 1), false, tail_left, own_words);
    return head + more(head_left) + "'" + token + "'" + more(left_out) + tail + more(tail_left);
}

}  // namespace zoz7::tools
