// What the Microsoft ABI test program reports with, in place of a test
// framework: one line for each failed check, and a closing count.
#pragma once

#include <stdint.h>
#include <stdio.h>

namespace zoz7::msvc_test {

struct Tally {
    long passed = 0;
    long failed = 0;
};

inline Tally& tally() {
    static Tally t;
    return t;
}

// Counts the check; on failure prints "FAIL <where>: <format...>".
template <class... Args>
bool check(bool ok, char const* where, char const* format, Args... args) {
    if (ok) {
        ++tally().passed;
        return true;
    }
    ++tally().failed;
    printf("FAIL %s: ", where);
    if constexpr (sizeof...(Args) == 0) {
        printf("%s", format);
    } else {
        printf(format, args...);
    }
    printf("\n");
    return false;
}

inline uint32_t bits(float x) { return __builtin_bit_cast(uint32_t, x); }
inline uint64_t bits(double x) { return __builtin_bit_cast(uint64_t, x); }

// The x87 control word, whose bits 8 and 9 are the precision control: 00
// 24 bits, 10 53 bits, 11 64 bits.
inline uint16_t control_word() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}
inline void set_control_word(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

constexpr uint16_t precision_mask = 0x0300;
constexpr uint16_t precision_24 = 0x0000;
constexpr uint16_t precision_53 = 0x0200;
constexpr uint16_t precision_64 = 0x0300;

inline uint16_t with_precision(uint16_t word, uint16_t precision) {
    return static_cast<uint16_t>((word & ~precision_mask) | precision);
}

// Runs the host's x87 at one precision for a scope.
class X87_Precision {
public:
    explicit X87_Precision(uint16_t precision) : saved_(control_word()) {
        set_control_word(with_precision(saved_, precision));
    }
    ~X87_Precision() { set_control_word(saved_); }
    X87_Precision(X87_Precision const&) = delete;
    X87_Precision& operator=(X87_Precision const&) = delete;

private:
    uint16_t saved_;
};

}  // namespace zoz7::msvc_test
