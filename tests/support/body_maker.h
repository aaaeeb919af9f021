// Bodies built by hand for tests, placed the way the model loader places
// them: a regular tetrahedron of half-edge equal to the mesh radius,
// centred on the mesh centre, vertex records with local and world
// positions and weights, and the default settings (mass 1, friction 0.05,
// flag 11, gravity 0.1, damping 0.97, at rest).
#pragma once

#include <vector>

#include "world/body.h"

namespace tbtest {

// Fills only the mesh of an axis-aligned cube: 8 corners (world = local +
// centre, weights left zero) and 12 triangles whose TriangleNormal points
// outwards. Corner k has local position ((k & 1) ? h : -h, (k & 2) ? h : -h,
// (k & 4) ? h : -h). Enough for the segment tests; no tetrahedron.
void MakeBoxMesh(tb::RigitBody& body, tb::Vec3f centre, float halfSide);

// A complete body: the mesh of MakeBoxMesh plus the placed tetrahedron.
void MakeBoxBody(tb::RigitBody& body, tb::Vec3f centre, float halfSide);

// A complete body from surface points given relative to centre (all of
// them surface vertices, no inner vertices) and triangles over them.
void MakeBody(tb::RigitBody& body, tb::Vec3f centre, const std::vector<tb::Vec3f>& localPoints,
              const std::vector<tb::TriangleIndices>& triangles);

// Allocates a node holding MakeBoxBody(centre, halfSide) and appends it to
// the world (which gives it its id and group). The world owns the node.
tb::RigitNode* AppendBoxBody(tb::Vec3f centre, float halfSide);

}  // namespace tbtest
