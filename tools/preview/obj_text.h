// The lines of OBJ and MTL files as their readers here split them.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/preview/scene/scene.h"

namespace zoz7::preview::obj_text {

[[noreturn]] inline void fail_at(std::string const& shown, int line, std::string const& what) {
    throw Description_Error(shown + ": line " + std::to_string(line) + ": " + what);
}

// The line's words, up to a comment, into out.
inline void words(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    auto const space = [&](std::size_t k) {
        return line[k] == ' ' || line[k] == '\t' || line[k] == '\r';
    };
    while (i < line.size()) {
        while (i < line.size() && space(i)) ++i;
        if (i == line.size() || line[i] == '#') break;
        std::size_t const start = i;
        while (i < line.size() && !space(i)) ++i;
        out.push_back(line.substr(start, i - start));
    }
}

// each(line number, words) for every line with words.
template <class Each>
void for_lines(std::string const& text, Each each) {
    int line = 0;
    std::size_t start = 0;
    std::vector<std::string_view> w;  // one for every line: no allocation a line
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++line;
        words(std::string_view(text).substr(start, end - start), w);
        if (!w.empty()) each(line, static_cast<std::vector<std::string_view> const&>(w));
        start = end + 1;
    }
}

// A decimal as the nearest value of T (float or double), a leading + allowed;
// one past T's range is infinite or 0 as strtod says. False for any other text.
template <class T>
bool read_number(std::string_view word, T& x) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    auto const [end, ec] = std::from_chars(word.data(), word.data() + word.size(), x);
    if (end != word.data() + word.size() || word.empty()) return false;
    if (ec == std::errc::result_out_of_range) {
        x = static_cast<T>(std::strtod(std::string(word).c_str(), nullptr));
        return true;
    }
    return ec == std::errc();
}

}  // namespace zoz7::preview::obj_text
