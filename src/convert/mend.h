// Turning a loosely read object into the mesh the library builds a body
// from: triangles only (the surface), an optional chain of line faces over
// the last points (the inner vertices), the mirror applied, and every
// point that no face uses left out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/loose_model.h"
#include "convert/point3.h"

namespace tb::convert {

struct MendedTriangle {
    int32_t corners[3] = {};
    // Texture coordinates: corner uvCorner[j] of the object's face `face`
    // (its uv[2k], uv[2k + 1]), or zeros when -1.
    int32_t face = -1;
    int32_t uvCorner[3] = {-1, -1, -1};
    int32_t material = -1;
};

struct MendedObject {
    std::vector<Point3> points;  // surface points, then the chain's points
    // Where each point comes from: the object's point, and the axes it is
    // mirrored across (bits 1 x, 2 y, 4 z), so its written text is the
    // modeller's own with the signs turned.
    std::vector<int32_t> source;
    std::vector<uint8_t> mirrored;
    std::vector<MendedTriangle> triangles;
    std::vector<std::array<int32_t, 2>> lines;
    bool hasUV = false;

    // What changed, for the report.
    int32_t facesTriangulated = 0;      // faces of 4 or more corners
    int32_t trianglesFromFaces = 0;     // the triangles they became
    int32_t lineFacesKept = 0;
    int32_t unusedPointsDropped = 0;
    int32_t mirrorCopies = 0;
    int32_t mirrorPointsShared = 0;     // connected mirror: points on the plane
    std::vector<std::pair<std::string, int32_t>> dropped;  // what was dropped, how many
    std::string leftOut;                // non-empty: no body can be made (why)
};

// *triangulationBudget: what is left of the conversion's work limit for
// n-gons (see TriangulatePolygon).
MendedObject MendObject(const LooseObject& object, int64_t* triangulationBudget);

}  // namespace tb::convert
