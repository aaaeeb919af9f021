// Polygon output: a body's triangles as ready-made vertices for drawing,
// three per triangle, flat normals from the current world positions.
//
// The host draws 3 * triangleCount vertices from the returned address, so
// that many must always be readable. Bodies that fit in the fixed buffer
// of 1000 vertices get its address, the same on every call. A body with
// more than 333 triangles is written into a second, growable buffer that
// is enlarged to fit it (its address may change when it grows); the fixed
// buffer is left untouched by such a call.
#include "view/poly.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "geom/face_normals.h"
#include "world/world.h"

namespace tb {

namespace {

DrawVertex polyBuffer[kPolyBufferVertices];

// Storage for bodies that need more than the fixed buffer holds.
struct OverflowBuffer {
    DrawVertex* data = nullptr;
    int32_t capacity = 0;
    ~OverflowBuffer() { delete[] data; }
};
OverflowBuffer overflow;

// Room for `needed` vertices, or nullptr when it cannot be had.
DrawVertex* OverflowRoom(int32_t needed) {
    if (needed <= overflow.capacity) return overflow.data;
    DrawVertex* bigger = new (std::nothrow) DrawVertex[static_cast<size_t>(needed)];
    if (!bigger) return nullptr;
    delete[] overflow.data;
    overflow.data = bigger;
    overflow.capacity = needed;
    return bigger;
}

void WriteTriangle(DrawVertex* out, const RigitBody& body, int32_t t, const Vec3f corner[3], Vec3f n) {
    const TriangleUV& uv = body.triangleUVs[static_cast<size_t>(t)];
    for (int k = 0; k < 3; ++k) {
        DrawVertex& v = out[k];
        v.x = corner[k].x;
        v.y = corner[k].y;
        v.z = corner[k].z;
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
        for (int c = 0; c < 4; ++c) {
            v.diffuse[c] = 255;
            v.specular[c] = 0;
        }
        v.u = uv.uv[2 * k];
        v.v = uv.uv[2 * k + 1];
        v.secondU = 0.0f;
        v.secondV = 0.0f;
    }
}

// Triangles first to first + count - 1 (count at most 4), their normals
// computed together. Unused lanes hold a point triangle, never written.
void WriteTriangles(DrawVertex* out, const RigitBody& body, int32_t first, int32_t count) {
    Vec3f corners[3][4] = {};
    for (int32_t k = 0; k < count; ++k) {
        const TriangleIndices& tri = body.triangles[static_cast<size_t>(first + k)];
        for (int c = 0; c < 3; ++c) corners[c][k] = body.vertices[static_cast<size_t>(tri.i[c])].world;
    }
    Vec3f normals[4];
    FaceNormalsOfFour(corners[0], corners[1], corners[2], normals);
    for (int32_t k = 0; k < count; ++k) {
        const Vec3f corner[3] = {corners[0][k], corners[1][k], corners[2][k]};
        WriteTriangle(out + 3 * (first + k), body, first + k, corner, normals[k]);
    }
}

}  // namespace

DrawVertex* GetRigitPoly(int32_t id) {
    const RigitBody* body = FindBody(id);
    // An unknown id leaves the buffer as it is.
    if (!body || body->triangleCount <= 0) return polyBuffer;

    int32_t triangles = body->triangleCount;
    DrawVertex* out = polyBuffer;
    if (triangles > kPolyBufferVertices / 3) {
        out = OverflowRoom(3 * triangles);
        if (!out) {
            // Out of memory: the whole triangles that fit, never more.
            out = polyBuffer;
            triangles = kPolyBufferVertices / 3;
        }
    }
    for (int32_t t = 0; t < triangles; t += 4) WriteTriangles(out, *body, t, std::min(4, triangles - t));
    return out;
}

}  // namespace tb
