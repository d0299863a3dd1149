// The floating-point state that shading computes in, and the host's own.
//
// The model's arithmetic is IEEE's as SSE does it by default: rounding to
// nearest, subnormals kept (no flush-to-zero, no denormals-are-zero) and every
// exception masked, so that a NaN or an overflow the model defines gives its
// value instead of a trap. But MXCSR is the host process's: a renderer may run
// with flush-to-zero or another rounding mode, or unmask exceptions while it
// debugs, and the same colours must come out whatever it chose.
//
// On 32-bit Windows the C runtime's pow may compute on the x87, whose control
// word is the host's as well. The runtime's pow is written for a process of
// Microsoft's runtime as it starts: 53 bits, rounding to nearest, exceptions
// masked. Nothing else of the library touches the x87, so its state is the
// model's only around the powers (Powers), and the host never sees it.
//
// So shade takes the model's state for its own arithmetic and gives the host
// its exact state back, control and status flags, before anything of the
// host's runs: around each stretch of calls into the host and at return. The
// flags the library's arithmetic raised are never the host's to see: what
// the host finds, in its calls and after shade, is the state it called shade
// in. MXCSR is read on entry and written where it may differ: on entry and
// after each stretch of the host's calls when the host's control bits are
// not the model's, and before each stretch and at return, where the
// library's arithmetic may have raised flags the host had not (on 32-bit
// Windows only once a read shows that it differs). Each read or write of
// MXCSR or of the x87's status waits for the operations in flight, so there
// are no more of them than that.
//
// Before each stretch and at return, writing the host's MXCSR outright is
// cheaper on x86-64 than reading it to see whether it must be written, for a
// host with the inexact flag set (one that has computed anything) as for one
// with no flags: in the paired bench on Linux a shade without lights took
// 16-18 ns against 20-23, with one light 47-52 against 52-58. On 32-bit
// Windows under wine the same write made every textured sample with lights
// dearer (one light: 233-248 ns against 143-175; the time went to the
// switch of the x87's rounding inside wine's pow), so there it stays a read
// and a write only when the value differs.
//
// Each switch is a volatile asm that clobbers memory: the library's values
// reach and leave a stretch through memory (what the host's calls read and
// write) or through settled(), so no arithmetic of the library is moved into
// the host's state. Intrinsics such as _mm_setcsr promise no more than that.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace zoz7 {

class Float_Environment {
public:
    Float_Environment() noexcept { take(); }
    ~Float_Environment() { give_back(); }
    Float_Environment(Float_Environment const&) = delete;
    Float_Environment& operator=(Float_Environment const&) = delete;

    // For its lifetime, a stretch of the host's calls in the host's state.
    class Host_Calls {
    public:
        explicit Host_Calls(Float_Environment& environment) noexcept : environment_(environment) {
            environment_.give_back();
        }
        ~Host_Calls() { environment_.take_again(); }
        Host_Calls(Host_Calls const&) = delete;
        Host_Calls& operator=(Host_Calls const&) = delete;

    private:
        Float_Environment& environment_;
    };

    // For its lifetime, the x87 as the runtime's pow expects it.
    class Powers;

    // The result, computed before the host's state comes back: a value that
    // leaves in registers is not held back by a clobber of memory.
    static OL_RGBA settled(OL_RGBA result) noexcept {
        __asm__ volatile("" : "+x"(result.r), "+x"(result.g), "+x"(result.b), "+x"(result.a));
        return result;
    }

private:
    // MXCSR: bits 0-5 the status flags, 6 denormals-are-zero, 7-12 the
    // exception masks, 13-14 the rounding control, 15 flush-to-zero.
    static constexpr std::uint32_t status_flags = 0x003F;
    static constexpr std::uint32_t model_control = 0x1F80;  // all masked, to nearest

    static std::uint32_t read_mxcsr() noexcept {
        std::uint32_t value;
        __asm__ volatile("stmxcsr %0" : "=m"(value) : : "memory");
        return value;
    }
    static void write_mxcsr(std::uint32_t value) noexcept {
        __asm__ volatile("ldmxcsr %0" : : "m"(value) : "memory");
    }

    void take() noexcept {
        host_mxcsr_ = read_mxcsr();
        model_mxcsr_ = (host_mxcsr_ & status_flags) | model_control;
        if (model_mxcsr_ != host_mxcsr_) {
            write_mxcsr(model_mxcsr_);
        }
    }

    // After the host's calls: the state they leave is the one shade found,
    // so only a control that differs is written again. (Reading it would
    // cost as much as the write.)
    void take_again() noexcept {
        if (model_mxcsr_ != host_mxcsr_) {
            write_mxcsr(model_mxcsr_);
        }
    }

    // The host's flags come back with its control bits: those the library
    // raised since take() are dropped.
    void give_back() noexcept {
#if defined(_WIN32) && defined(__i386__)
        if (read_mxcsr() != host_mxcsr_) {
            write_mxcsr(host_mxcsr_);
        }
#else
        write_mxcsr(host_mxcsr_);
#endif
    }

    std::uint32_t host_mxcsr_;
    std::uint32_t model_mxcsr_;
};

#if defined(_WIN32) && defined(__i386__)

class Float_Environment::Powers {
public:
    Powers() noexcept {
        __asm__ volatile("fnstcw %0" : "=m"(host_control_) : : "memory");
        __asm__ volatile("fnstsw %0" : "=m"(host_status_) : : "memory");
        std::uint16_t const model = model_control();
        if (model != host_control_) {
            __asm__ volatile("fldcw %0" : : "m"(model) : "memory");
        }
    }

    // The flags pow raised are cleared (fnclex) or, where the host had flags
    // of its own, the host's put back through the environment (fnstenv and
    // fldenv, which cost several times as much).
    ~Powers() {
        std::uint16_t status;
        __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
        std::uint16_t const host_flags = host_status_ & flags;
        if ((status & flags) != host_flags) {
            if (host_flags == 0) {
                __asm__ volatile("fnclex" : : : "memory");
            } else {
                // The environment's words: control, status, tag, then the
                // last instruction's and operand's addresses.
                std::uint32_t environment[7];
                __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
                environment[0] = (environment[0] & ~0xFFFFu) | host_control_;
                environment[1] = (environment[1] & ~std::uint32_t{flags}) | host_flags;
                __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
                return;
            }
        }
        if (model_control() != host_control_) {
            __asm__ volatile("fldcw %0" : : "m"(host_control_) : "memory");
        }
    }

    Powers(Powers const&) = delete;
    Powers& operator=(Powers const&) = delete;

private:
    // The control word: bits 0-5 the exception masks, 8-9 the precision
    // (10: 53 bits), 10-11 the rounding control. The status word: bits 0-5
    // the exception flags, 6 the stack fault, 7 the summary of unmasked ones.
    static constexpr std::uint16_t control_bits = 0x0F3F;
    static constexpr std::uint16_t model_bits = 0x023F;
    static constexpr std::uint16_t flags = 0x00FF;

    std::uint16_t model_control() const noexcept {
        return static_cast<std::uint16_t>((host_control_ & ~control_bits) | model_bits);
    }

    std::uint16_t host_control_;
    std::uint16_t host_status_;
};

#else

// Elsewhere the x87 is not the library's concern: 64-bit code computes pow
// in SSE2 registers, and a 32-bit Linux process keeps the x87 as its C
// library sets it.
class Float_Environment::Powers {
public:
    Powers() noexcept {}
    Powers(Powers const&) = delete;
    Powers& operator=(Powers const&) = delete;
};

#endif

}  // namespace zoz7
