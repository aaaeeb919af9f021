// A Vec3f in the first three lanes of an SSE2 register, for code that
// runs the same float sequence on x, y and z (or on three vectors) at
// once. Every lane operation rounds exactly as the scalar one does; lane 3
// is zero on load and never read back. Only where TUMBREL_VEC3_LANES is
// defined (x86, and wasm with SIMD128 through emscripten's SSE2 header);
// other targets (aarch64, wasm without SIMD) keep their scalar code.
#pragma once

#include "math/vec3.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TUMBREL_VEC3_LANES 1
#include <emmintrin.h>

namespace tb {

inline __m128 LoadLanes(Vec3f v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

inline Vec3f StoreLanes(__m128 v) {
    Vec3f r;
    r.x = _mm_cvtss_f32(v);
    r.y = _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    r.z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
    return r;
}

// (x + y) + z of the first three lanes, left to right as Dot sums.
inline float SumOfThreeLanes(__m128 v) {
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_movehl_ps(v, v);
    return _mm_cvtss_f32(_mm_add_ss(_mm_add_ss(v, y), z));
}

// Dot(a, b) of the first three lanes.
inline float DotOfLanes(__m128 a, __m128 b) { return SumOfThreeLanes(_mm_mul_ps(a, b)); }

// Cross(a, b): (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x).
inline __m128 CrossOfLanes(__m128 a, __m128 b) {
    const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
}

}  // namespace tb

#endif
