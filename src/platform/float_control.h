// The calling thread's floating-point control word: rounding mode, the
// flushing of denormal inputs and results, exception masks. Each thread
// has its own, and a host may change its own (many games set flushing on
// for speed), so the worker threads take the word of the thread that
// hands them work: every thread then rounds every operation alike.
#pragma once

#include <cstdint>

#if !defined(__EMSCRIPTEN__) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <xmmintrin.h>
#define TUMBREL_FLOAT_CONTROL_SSE 1
#elif defined(__aarch64__)
#define TUMBREL_FLOAT_CONTROL_ARM64 1
#endif

namespace tb {

#if defined(TUMBREL_FLOAT_CONTROL_SSE)

// MXCSR without its sticky exception flags (bits 0-5).
constexpr uint64_t kFloatStatusBits = 0x3F;
constexpr uint64_t kFlushDenormalsBits = 0x8040;  // flush to zero, denormals are zero

inline uint64_t ReadFloatControl() { return _mm_getcsr() & ~kFloatStatusBits; }
inline void WriteFloatControl(uint64_t control) {
    _mm_setcsr(static_cast<unsigned>((_mm_getcsr() & kFloatStatusBits) | control));
}

#elif defined(TUMBREL_FLOAT_CONTROL_ARM64)

constexpr uint64_t kFlushDenormalsBits = uint64_t{1} << 24;  // FPCR.FZ

inline uint64_t ReadFloatControl() {
    uint64_t control;
    asm volatile("mrs %0, fpcr" : "=r"(control));
    return control;
}
inline void WriteFloatControl(uint64_t control) { asm volatile("msr fpcr, %0" : : "r"(control)); }

#else

// No control word to carry (WebAssembly has one rounding mode and no
// flushing, and runs no workers).
constexpr uint64_t kFlushDenormalsBits = 0;
inline uint64_t ReadFloatControl() { return 0; }
inline void WriteFloatControl(uint64_t) {}

#endif

// Sets the calling thread's word when it differs (writing it can stall
// the processor's pipeline, reading it does not).
inline void TakeFloatControl(uint64_t control) {
    if (ReadFloatControl() != control) WriteFloatControl(control);
}

}  // namespace tb
