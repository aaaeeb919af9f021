// The meshes of the world's bodies, each distinct one once. Bodies made
// from the same model object carry identical copies of the same mesh (body
// frame positions, weights, edges, triangles, texture coordinates, inner
// vertex links); a saved world stores each distinct mesh once and every
// body names its mesh, which keeps a pile of a thousand cubes to a few
// hundred bytes per cube.
#pragma once

#include <cstdint>
#include <vector>

#include "world/world.h"

namespace tb {

struct MeshTable {
    std::vector<const RigitBody*> meshes;  // the first body with each mesh
    std::vector<uint32_t> meshOfBody;      // per body in list order
    std::vector<const RigitBody*> bodies;  // list order
};

// Bit-for-bit equality of the two bodies' meshes.
bool SameMesh(const RigitBody& a, const RigitBody& b);
// Meshes in the order of their first body in the list.
MeshTable BuildMeshTable(const BodyWorld& bodies);

}  // namespace tb
