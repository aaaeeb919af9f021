#include "convert/triangulate.h"

#include <cmath>

namespace tb::convert {

namespace {

struct Point2 {
    float u = 0.0f;
    float v = 0.0f;
};

// Twice the signed area of (a, b, c): positive when counter-clockwise.
float Turn(Point2 a, Point2 b, Point2 c) {
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

bool Same(Point2 a, Point2 b) { return a.u == b.u && a.v == b.v; }

// p inside or on the counter-clockwise triangle (a, b, c).
bool InTriangle(Point2 p, Point2 a, Point2 b, Point2 c) {
    return Turn(a, b, p) >= 0.0f && Turn(b, c, p) >= 0.0f && Turn(c, a, p) >= 0.0f;
}

Point3 NewellNormal(const std::vector<Point3>& p) {
    Point3 n;
    const size_t count = p.size();
    for (size_t i = 0; i < count; ++i) {
        const Point3& a = p[i];
        const Point3& b = p[(i + 1) % count];
        n.x = n.x + (a.y - b.y) * (a.z + b.z);
        n.y = n.y + (a.z - b.z) * (a.x + b.x);
        n.z = n.z + (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The face in 2D, counter-clockwise when seen from its normal's side.
std::vector<Point2> Project(const std::vector<Point3>& p, Point3 n) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    std::vector<Point2> out(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const Point3& q = p[i];
        if (az >= ax && az >= ay) out[i] = n.z > 0.0f ? Point2{q.x, q.y} : Point2{q.y, q.x};
        else if (ax >= ay) out[i] = n.x > 0.0f ? Point2{q.y, q.z} : Point2{q.z, q.y};
        else out[i] = n.y > 0.0f ? Point2{q.z, q.x} : Point2{q.x, q.z};
    }
    return out;
}

}  // namespace

bool TriangulatePolygon(const std::vector<Point3>& corners,
                        std::vector<std::array<int32_t, 3>>& triangles, int64_t* budget) {
    triangles.clear();
    const int32_t n = static_cast<int32_t>(corners.size());
    if (n < 3 || n > kMaxFaceCorners) return false;
    const Point3 normal = NewellNormal(corners);
    if (IsZero(normal) || !std::isfinite(normal.x) || !std::isfinite(normal.y) ||
        !std::isfinite(normal.z)) {
        return false;
    }
    const std::vector<Point2> q = Project(corners, normal);
    std::vector<int32_t> ring(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) ring[static_cast<size_t>(i)] = i;

    auto isEar = [&](size_t k) {
        const size_t m = ring.size();
        const int32_t a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
        const Point2 pa = q[static_cast<size_t>(a)], pb = q[static_cast<size_t>(b)],
                     pc = q[static_cast<size_t>(c)];
        if (!(Turn(pa, pb, pc) > 0.0f)) return false;
        *budget -= static_cast<int64_t>(m);
        for (size_t j = 0; j < m; ++j) {
            const int32_t r = ring[j];
            if (r == a || r == b || r == c) continue;
            const Point2 pr = q[static_cast<size_t>(r)];
            if (Same(pr, pa) || Same(pr, pb) || Same(pr, pc)) continue;
            if (InTriangle(pr, pa, pb, pc)) return false;
        }
        return true;
    };

    // The search for the next ear starts where the last one was cut, so a
    // convex face takes one test per corner.
    size_t from = 0;
    while (ring.size() > 3) {
        if (*budget < 0) {
            triangles.clear();
            return false;
        }
        const size_t m = ring.size();
        bool clipped = false;
        for (size_t step = 0; step < m; ++step) {
            const size_t k = (from + step) % m;
            if (!isEar(k)) continue;
            const int32_t a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
            triangles.push_back({a, b, c});
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
            from = k % ring.size();
            clipped = true;
            break;
        }
        if (clipped) continue;
        // No ear: a corner on a straight line (or a spike folded back) adds
        // no area and is removed without a triangle.
        for (size_t k = 0; k < m && !clipped; ++k) {
            const int32_t a = ring[(k + m - 1) % m], b = ring[k], c = ring[(k + 1) % m];
            if (Turn(q[static_cast<size_t>(a)], q[static_cast<size_t>(b)],
                     q[static_cast<size_t>(c)]) == 0.0f) {
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
                clipped = true;
            }
        }
        if (!clipped) {
            triangles.clear();
            return false;
        }
    }
    if (Turn(q[static_cast<size_t>(ring[0])], q[static_cast<size_t>(ring[1])],
             q[static_cast<size_t>(ring[2])]) > 0.0f) {
        triangles.push_back({ring[0], ring[1], ring[2]});
    }
    // Ears with area in 2D may still be flat in 3D (rounding); keep only
    // triangles with a normal.
    std::vector<std::array<int32_t, 3>> kept;
    for (const auto& t : triangles) {
        const Point3 a = corners[static_cast<size_t>(t[0])], b = corners[static_cast<size_t>(t[1])],
                     c = corners[static_cast<size_t>(t[2])];
        if (!IsZero(Cross(Minus(c, b), Minus(a, b)))) kept.push_back(t);
    }
    triangles.swap(kept);
    return !triangles.empty();
}

}  // namespace tb::convert
