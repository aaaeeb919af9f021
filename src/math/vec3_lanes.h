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

// Four vectors held component by component: lane k of x, y and z is
// vector k.
struct FourVectors {
    __m128 x, y, z;
};

// NormalizedCross(a, b) of four pairs at once, each lane as the scalar
// code does it: the cross product, the squares summed left to right, the
// root, its reciprocal (or the zero length itself) and the products.
inline FourVectors NormalizedCrossOfFour(const FourVectors& a, const FourVectors& b) {
    const __m128 cx = _mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y));
    const __m128 cy = _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z));
    const __m128 cz = _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x));
    const __m128 squares =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz));
    const __m128 length = _mm_sqrt_ps(squares);
    const __m128 positive = _mm_cmpgt_ps(length, _mm_setzero_ps());
    // Lanes without a positive length divide 1 by 1 instead, so that no
    // lane divides by zero where the scalar code does not.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 divisor = _mm_or_ps(_mm_and_ps(positive, length), _mm_andnot_ps(positive, one));
    const __m128 reciprocal = _mm_div_ps(one, divisor);
    const __m128 factor = _mm_or_ps(_mm_and_ps(positive, reciprocal), _mm_andnot_ps(positive, length));
    return {_mm_mul_ps(cx, factor), _mm_mul_ps(cy, factor), _mm_mul_ps(cz, factor)};
}

}  // namespace tb

#endif
