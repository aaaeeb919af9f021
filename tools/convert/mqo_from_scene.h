// Meshes of an imported asset, written as a loose Metasequoia text that
// the library's converter then mends like any modeller's file.
#pragma once

#include <string>
#include <vector>

namespace tumbrel_convert {

// One mesh in the library's axes before the reader's z flip: y up, right
// handed, positions already transformed and scaled; faces wound
// counter-clockwise seen from their front (the glTF and OpenGL rule).
struct ImportedMesh {
    std::string name;
    std::vector<float> positions;         // x, y, z per point
    std::vector<std::vector<int>> faces;  // corner indices
    std::vector<std::vector<float>> uvs;  // u, v per corner, or empty per face
};

// "Metasequoia Document" text with one object per mesh; faces get the
// format's clockwise winding, so the normals keep pointing the same way.
std::string MqoFromMeshes(const std::vector<ImportedMesh>& meshes);

}  // namespace tumbrel_convert
