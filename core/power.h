// The specular power is the C runtime's double-precision pow. On 32-bit
// Windows that pow may compute on the x87, whose precision control is the
// host process's to set: a host that runs it at 24 bits (as some set it for
// speed) would get single-precision powers. The runtime's pow is written for
// 53 bits, the setting a process of Microsoft's runtime starts with, so the
// powers of a sample are taken at 53 bits and the host's setting is put back
// before anything of the host's runs again.
#pragma once

#include <cstdint>

namespace zoz7 {

#if defined(_WIN32) && defined(__i386__)

class Power_Precision {
public:
    Power_Precision() noexcept {
        __asm__ volatile("fnstcw %0" : "=m"(host_));
        std::uint16_t const wanted =
            static_cast<std::uint16_t>((host_ & ~precision_mask) | double_precision);
        if (wanted != host_) {
            __asm__ volatile("fldcw %0" : : "m"(wanted));
        }
    }
    ~Power_Precision() { __asm__ volatile("fldcw %0" : : "m"(host_)); }
    Power_Precision(Power_Precision const&) = delete;
    Power_Precision& operator=(Power_Precision const&) = delete;

private:
    // Bits 8 and 9 of the control word: 00 24 bits, 10 53 bits, 11 64 bits.
    static constexpr std::uint16_t precision_mask = 0x0300;
    static constexpr std::uint16_t double_precision = 0x0200;
    std::uint16_t host_;
};

#else

// Elsewhere the host is no foreign process with a setting of its own: 64-bit
// code computes pow in SSE2 registers, which the x87's setting does not
// touch, and a 32-bit Linux process keeps the x87 as its C library sets it.
class Power_Precision {
public:
    Power_Precision() noexcept {}
    Power_Precision(Power_Precision const&) = delete;
    Power_Precision& operator=(Power_Precision const&) = delete;
};

#endif

}  // namespace zoz7
