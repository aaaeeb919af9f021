// A point or direction of a model being converted, in the file's own
// coordinates (the reader negates z only when it loads the result).
#pragma once

namespace tb::convert {

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Point3 Minus(Point3 a, Point3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

inline Point3 Cross(Point3 a, Point3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline bool IsZero(Point3 a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }

inline bool SamePoint(Point3 a, Point3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace tb::convert
