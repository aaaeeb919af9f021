/*
 * Copies raw point and triangle arrays into a ModelObject, checking values before they are stored.
 * Points go first, then triangles, and the first bad value ends the work through Reject. Only a
 * mesh that passes both loops reaches CompleteModelObject, which derives normals and sharp edges
 * from the stored faces.
 */
#include "model/mesh_object.h"

#include <cmath>
#include <string>

namespace tb {

namespace {

// A mesh is a body of the world, whose walls stand at 4000: coordinates
// beyond this would make a body whose squared sizes leave the float range
// in its first contacts.
constexpr float kLargestMeshCoordinate = 1000000.0f;

bool Reject(ModelDiagnostic* diag, std::string reason) {
    if (diag) *diag = {0, 0, std::move(reason)};
    return false;
}

}  // namespace

bool ModelObjectFromMesh(const float* points, int32_t pointCount, const int32_t* triangles,
                         int32_t triangleCount, ModelObject& out, ModelDiagnostic* diag) {
    // Clears what a reused object held; after a false return it is left partly filled.
    out = ModelObject{};
    out.pointCount = pointCount;
    out.points.resize(static_cast<size_t>(pointCount));
    for (size_t i = 0; i < out.points.size(); ++i) {
        const float* p = points + 3 * i;
        const Vec3f v = {p[0], p[1], -p[2]};
        // Tested apart from the range below, because a NaN compares false with any limit and would
        // pass it.
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return Reject(diag, "point " + std::to_string(i) + " is not a finite number");
        }
        if (std::fabs(v.x) > kLargestMeshCoordinate || std::fabs(v.y) > kLargestMeshCoordinate ||
            std::fabs(v.z) > kLargestMeshCoordinate) {
            return Reject(diag, "point " + std::to_string(i) + " lies farther than 1000000 out");
        }
        out.points[i] = v;
    }
    out.faceCount = triangleCount;
    out.faces.assign(static_cast<size_t>(triangleCount), ModelFace{});
    for (size_t t = 0; t < out.faces.size(); ++t) {
        ModelFace& face = out.faces[t];
        face.cornerCount = 3;
        for (int c = 0; c < 3; ++c) {
            const int32_t v = triangles[3 * t + static_cast<size_t>(c)];
            // CompleteModelObject indexes points by these corners unchecked. With 4 points, 3
            // passes and 4 is rejected.
            if (v < 0 || v >= pointCount) {
                return Reject(diag, "triangle " + std::to_string(t) + " corner index " +
                                        std::to_string(v) + " is outside 0 ... " +
                                        std::to_string(pointCount - 1));
            }
            face.corners[c] = v;
        }
    }
    // Needs every face in place, since an edge's sharpness depends on the neighbouring faces'
    // normals.
    CompleteModelObject(out);
    return true;
}

}  // namespace tb
