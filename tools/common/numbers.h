// Numbers as descriptions write them, and as the tools print them.
//
// A number is a JSON number (read as a double, then rounded to the field's
// type) or a string: a C99 hexadecimal float, a decimal (read as the nearest
// value of the field's type), "nan", "-nan", "inf", "-inf", or exact bits,
// "bits:" and 8 hex digits for a float or 16 for a double, which keep NaN
// payloads and negative zeros.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zoz7_tools {

using json = nlohmann::json;

// A description that cannot be used as written; the message names the
// place and the fault.
class Description_Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

float read_float(json const& value, std::string_view where);
double read_double(json const& value, std::string_view where);
std::int32_t read_int(json const& value, std::string_view where);
bool read_bool(json const& value, std::string_view where);

// "bits:3f800000": every bit, lower-case hex.
std::string bits_text(float x);
std::string bits_text(double x);

// The shortest decimal that reads back as exactly x ("0.1", "-0", "1e-45");
// "nan", "-nan", "inf", "-inf" for the rest.
std::string shortest_text(float x);
std::string shortest_text(double x);

std::uint32_t bits_of(float x);
std::uint64_t bits_of(double x);

}  // namespace zoz7_tools
