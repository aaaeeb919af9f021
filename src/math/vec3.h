// Vectors, matrices and tetrahedron weights: the value types every
// subsystem computes with. All arithmetic is 32-bit float; each
// operator rounds once per operation, in the order written.
#pragma once

#include <cstdint>

namespace tb {

struct Vec3f {
    float x;
    float y;
    float z;
};

// Sixteen floats, row-major; points are row vectors (p' = p * M) and the
// translation lies in the fourth row.
struct Mat4 {
    float m[16];
};

// Barycentric weights of a point relative to a body's particles p0..p3.
struct TetraWeights {
    float w[4];
};

inline Vec3f operator+(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f operator-(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f operator-(Vec3f a) { return {-a.x, -a.y, -a.z}; }
// Vector times scalar, component by component.
inline Vec3f operator*(Vec3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3f operator*(float s, Vec3f a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3f& operator+=(Vec3f& a, Vec3f b) { a = a + b; return a; }
inline Vec3f& operator-=(Vec3f& a, Vec3f b) { a = a - b; return a; }
inline bool operator==(Vec3f a, Vec3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(Vec3f a, Vec3f b) { return !(a == b); }

// a.x*b.x + a.y*b.y + a.z*b.z, summed left to right.
inline float Dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f Cross(Vec3f a, Vec3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Squared length, summed left to right.
inline float LengthSquared(Vec3f v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

}  // namespace tb
