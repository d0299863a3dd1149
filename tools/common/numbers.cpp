/*
 * Converts numbers between JSON values and exact bit patterns. The float and double readers share
 * read_real, which tells apart JSON numbers, bits: strings, named special values and numeric text;
 * the printers of decimal text share shortest. Layout supplies the masks and the real type for
 * each width, so one template serves both sizes. Input that cannot be used ends in fail, which
 * throws a Description_Error with the caller's where in front.
 */
#include "tools/common/numbers.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "tools/common/excerpt.h"

namespace zoz7::tools {
namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The forms strtof and strtod would also accept ("infinity", "nan(1)",
// leading blanks) are not numbers here, so the text is checked first.
bool is_decimal(std::string_view s) {
    // digits counts both sides of the point, so ".5" and "5." pass and "." does not.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent;
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are refused.
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// The digits are hexadecimal, but the exponent after p is decimal and scales by powers of two:
// "0x1.8p1" is 1.5 times 2, so 3. The exponent may be left out.
bool is_hex_float(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (s.substr(i, 2) != "0x" && s.substr(i, 2) != "0X") return false;
    i += 2;
    std::size_t digits = 0;
    while (i < s.size() && is_hex_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_hex_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'p' || s[i] == 'P')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

template <class Bits>
bool parse_bits(std::string_view hex, Bits& out) {
    // The exact width rules out overflow in the shifts below and makes leading zeros compulsory.
    if (hex.size() != 2 * sizeof(Bits)) return false;
    Bits value = 0;
    for (char c : hex) {
        if (!is_hex_digit(c)) return false;
        // Setting bit 0x20 turns a capital into its small letter: 'F' becomes 'f', and 'f' - 'a' +
        // 10 is 15.
        unsigned const digit = is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
        value = static_cast<Bits>((value << 4) | digit);
    }
    // Written once every digit has passed, so a refusal leaves out as it was.
    out = value;
    return true;
}

// Being noreturn, it lets read_int end on a call to it without a return.
[[noreturn]] void fail(std::string_view where, std::string const& what) {
    throw Description_Error(std::string(where) + ": " + what);
}

std::string describe(json const& value) {
    if (value.is_boolean()) return "a boolean";
    if (value.is_string()) return "the string " + brief(value);
    return brief(value);
}

// The float or double whose bits are Bits.
template <class Bits>
struct Layout;

template <>
struct Layout<std::uint32_t> {
    using Real = float;
    static constexpr std::uint32_t sign = 0x80000000u;
    static constexpr std::uint32_t infinity = 0x7f800000u;
    static constexpr std::uint32_t quiet_nan = 0x7fc00000u;
};

template <>
struct Layout<std::uint64_t> {
    using Real = double;
    static constexpr std::uint64_t sign = 0x8000000000000000u;
    static constexpr std::uint64_t infinity = 0x7ff0000000000000u;
    static constexpr std::uint64_t quiet_nan = 0x7ff8000000000000u;
};

template <class Bits>
bool is_nan(Bits bits) {
    // With the sign cleared, infinity is the largest pattern that is not a NaN: 7fc00000 is above
    // 7f800000 and so is one, while 7f800000 itself is not. Comparing integers loads no
    // floating-point register.
    return (bits & ~Layout<Bits>::sign) > Layout<Bits>::infinity;
}

template <class Bits>
Bits read_real(json const& value, std::string_view where) {
    using L = Layout<Bits>;
    using T = typename L::Real;
    if (value.is_number()) {
        // JSON numbers are doubles, and finite; a float field rounds that once.
        T const x = static_cast<T>(value.get<double>());
        return bits_of(x);
    }
    if (!value.is_string()) {
        fail(where, "expected a number, got " + describe(value));
    }
    std::string const& s = value.get_ref<std::string const&>();
    // rfind from position 0 tests for the prefix. "bits:3f800000" gives 3f800000, which is 1.0f;
    // the prefix itself must be in small letters.
    if (s.rfind("bits:", 0) == 0) {
        Bits bits = 0;
        if (!parse_bits(std::string_view(s).substr(5), bits)) {
            fail(where, "malformed number " + quote(s) + ": bits: takes exactly " +
                            std::to_string(2 * sizeof(Bits)) + " hex digits");
        }
        return bits;
    }
    // The special values in any case: "NaN" is as plain a NaN as "nan".
    std::string special = s.size() <= 4 ? s : std::string();
    // A text longer than "-nan" left special empty, so it matches none of the names and goes on to
    // the checks for numeric text. So does "+inf", which those checks refuse.
    for (char& c : special) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (special == "nan") return L::quiet_nan;
    if (special == "-nan") return L::sign | L::quiet_nan;
    if (special == "inf") return L::infinity;
    if (special == "-inf") return L::sign | L::infinity;
    if (!is_decimal(s) && !is_hex_float(s)) {
        fail(where, "malformed number " + quote(s));
    }
    // Read directly in the field's type: a decimal goes to its nearest
    // float, not through a double first. Out of range gives the infinity or
    // the subnormal or zero that IEEE rounding gives. The result comes back
    // on the x87 stack on 32-bit x86, which is exact for all but signalling
    // NaNs, and no text that gets this far reads as a NaN.
    char* end = nullptr;
    errno = 0;
    T const x = std::is_same_v<T, float> ? static_cast<T>(std::strtof(s.c_str(), &end))
                                         : static_cast<T>(std::strtod(s.c_str(), &end));
    // strtof and strtod take the decimal point from the C locale: where that is a comma, "1.5"
    // stops after the 1, and this test refuses it instead of returning 1.
    if (end != s.c_str() + s.size()) {
        fail(where, "malformed number " + quote(s));
    }
    return bits_of(x);
}

// NaN and infinity are settled on the bits first, so what reaches to_chars is finite. A NaN's
// payload is lost here: 7fc00001 prints as nan.
template <class Bits>
std::string shortest(Bits bits) {
    using L = Layout<Bits>;
    bool const negative = (bits & L::sign) != 0;
    if (is_nan(bits)) return negative ? "-nan" : "nan";
    if ((bits & ~L::sign) == L::infinity) return negative ? "-inf" : "inf";
    typename L::Real x;
    std::memcpy(&x, &bits, sizeof x);
    char buffer[64];
    auto const result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::uint32_t read_float_bits(json const& value, std::string_view where) {
    return read_real<std::uint32_t>(value, where);
}

std::uint64_t read_double_bits(json const& value, std::string_view where) {
    return read_real<std::uint64_t>(value, where);
}

// The read comes first and may throw, so field keeps its old value on bad input.
void read_float(json const& value, std::string_view where, float& field) {
    std::uint32_t const bits = read_float_bits(value, where);
    std::memcpy(&field, &bits, sizeof field);
}

void read_double(json const& value, std::string_view where, double& field) {
    std::uint64_t const bits = read_double_bits(value, where);
    std::memcpy(&field, &bits, sizeof field);
}

// A number written 1.0 is a floating-point value to the JSON library, so it is refused although it
// is whole.
std::int32_t read_int(json const& value, std::string_view where) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto const u = value.get<std::uint64_t>();
            // Compared in 64 bits before the cast, so 4294967296 goes on to the range error and
            // does not wrap to 0.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                return static_cast<std::int32_t>(u);
            }
        } else {
            auto const i = value.get<std::int64_t>();
            if (i >= std::numeric_limits<std::int32_t>::min() &&
                i <= std::numeric_limits<std::int32_t>::max()) {
                return static_cast<std::int32_t>(i);
            }
        }
        fail(where, value.dump() + " is out of range for a 32-bit integer");
    }
    fail(where, "expected an integer, got " + describe(value));
}

bool read_bool(json const& value, std::string_view where) {
    if (!value.is_boolean()) {
        fail(where, "expected true or false, got " + describe(value));
    }
    return value.get<bool>();
}

// The padding matters to parse_bits, which insists on 8 digits: 1 becomes "bits:00000001". That is
// 13 characters and a NUL, within the 16.
std::string float_bits_text(std::uint32_t bits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "bits:%08x", static_cast<unsigned>(bits));
    return buffer;
}

std::string double_bits_text(std::uint64_t bits) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "bits:%016llx", static_cast<unsigned long long>(bits));
    return buffer;
}

std::string shortest_float_text(std::uint32_t bits) { return shortest(bits); }
std::string shortest_double_text(std::uint64_t bits) { return shortest(bits); }

// Finite values and infinities read back from their short text as the same bits. A NaN would come
// back as the plain quiet one, so it is written as bits.
std::string exact_float_text(std::uint32_t bits) {
    return is_nan(bits) ? float_bits_text(bits) : shortest(bits);
}

std::string exact_double_text(std::uint64_t bits) {
    return is_nan(bits) ? double_bits_text(bits) : shortest(bits);
}

}  // namespace zoz7::tools
