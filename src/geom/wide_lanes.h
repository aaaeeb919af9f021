// Eight-lane searches (AVX) beside the four-lane ones (SSE2), chosen once
// at run time where the processor has AVX. Each of their lanes does the
// four-lane code's operations in its order, and AVX's float arithmetic is
// IEEE's as SSE2's, so both widths give the same bits. Built with GCC or
// Clang for x86. On 64-bit Windows GCC does not align the stack for the
// AVX registers it spills, so there only when the build has the assembler
// write aligned moves as unaligned ones (32-bit code realigns its frame).
#pragma once

#include <cstdint>

#if defined(__GNUC__) && !defined(__EMSCRIPTEN__) && (!defined(_WIN64) || defined(TUMBREL_UNALIGNED_VECTOR_MOVES)) && \
    (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define TUMBREL_WIDE_LANES 1
#include <immintrin.h>
#define TUMBREL_WIDE __attribute__((target("avx")))
#endif

// Sixteen-lane searches (AVX-512F) beside them, in the same builds (the
// 64-byte registers spilled under the same rule). Their masked loads never
// touch the memory of lanes past the end.
#if defined(TUMBREL_WIDE_LANES)
#define TUMBREL_SIXTEEN_LANES 1
#define TUMBREL_SIXTEEN __attribute__((target("avx512f")))
#endif

#ifdef TUMBREL_SIXTEEN_LANES
// The mask of a sixteen-lane group with `left` items still to take.
inline __mmask16 LiveLanes16(int32_t left) {
    return left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
}
#endif

#include <atomic>

namespace tb {

// Whether this build and processor can take the eight-lane paths.
bool WideLanesAvailable();

// Set where available when the library is loaded (false before that:
// the four-lane paths, with the same results). Read on every search, by
// every worker: an atomic, so that a test's switch is never a data race.
extern std::atomic<bool> wideLanesOn;

// Whether the searches take them now (where available, unless a test
// switched them off).
inline bool UseWideLanes() { return wideLanesOn.load(std::memory_order_relaxed); }

// Tests switch the eight-lane paths off and on again (on only where
// available).
void UseWideLanesForTesting(bool on);

// The same for the sixteen-lane paths, taken before the eight-lane ones
// where the processor has AVX-512F (and the system keeps its registers).
bool SixteenLanesAvailable();
extern std::atomic<bool> sixteenLanesOn;
inline bool UseSixteenLanes() { return sixteenLanesOn.load(std::memory_order_relaxed); }
void UseSixteenLanesForTesting(bool on);

}  // namespace tb
