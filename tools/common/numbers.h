// Numbers as descriptions write them, and as the tools print them.
//
// A number is a JSON number (read as a double, then rounded to the field's
// type) or a string: a C99 hexadecimal float, a decimal (read as the nearest
// value of the field's type), "nan", "-nan", "inf", "-inf" (in any case:
// "NaN" too), or exact bits, "bits:" and 8 hex digits for a float or 16 for
// a double, which keep NaN payloads and negative zeros.
#pragma once

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tools/common/errors.h"

namespace zoz7::tools {

using json = nlohmann::json;

// Floats move as their bits. On 32-bit x86 a float or double returned by
// value comes back on the x87 stack, whose load quiets a signalling NaN
// (7f800001 becomes 7fc00001), whatever -mfpmath says; so the readers hand
// back bits, or copy them into the field they are given.
std::uint32_t read_float_bits(json const& value, std::string_view where);
std::uint64_t read_double_bits(json const& value, std::string_view where);
void read_float(json const& value, std::string_view where, float& field);
void read_double(json const& value, std::string_view where, double& field);
std::int32_t read_int(json const& value, std::string_view where);
bool read_bool(json const& value, std::string_view where);

// "bits:3f800000": every bit, lower-case hex.
std::string float_bits_text(std::uint32_t bits);
std::string double_bits_text(std::uint64_t bits);

// The shortest decimal that reads back as exactly these bits ("0.1", "-0",
// "1e-45"); "nan", "-nan", "inf", "-inf" for the rest.
std::string shortest_float_text(std::uint32_t bits);
std::string shortest_double_text(std::uint64_t bits);

// As shortest, but a NaN as its bits, so that the payload shows: every text
// reads back as exactly the same bits.
std::string exact_float_text(std::uint32_t bits);
std::string exact_double_text(std::uint64_t bits);

// The same for a float or double in memory: taken by reference, so that no
// call loads it into a register of the x87.
inline std::uint32_t bits_of(float const& x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
inline std::uint64_t bits_of(double const& x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}
inline std::string bits_text(float const& x) { return float_bits_text(bits_of(x)); }
inline std::string bits_text(double const& x) { return double_bits_text(bits_of(x)); }
inline std::string shortest_text(float const& x) { return shortest_float_text(bits_of(x)); }
inline std::string shortest_text(double const& x) { return shortest_double_text(bits_of(x)); }
inline std::string exact_text(float const& x) { return exact_float_text(bits_of(x)); }
inline std::string exact_text(double const& x) { return exact_double_text(bits_of(x)); }

}  // namespace zoz7::tools
