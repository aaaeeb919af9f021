// What the viewer reads about the world, all through the exported
// functions (tumbrel.h and tumbrel_ext.h).
#pragma once

#include <vector>

#include "vec.h"

namespace view {

// Ids of the live bodies, in list order.
std::vector<int> LiveIds();
// The body's flag byte, or 0 when no body has this id.
int BodyFlag(int id);
int PlayerId();  // -1 for none
bool GravityOn();

struct RayHit {
    int id = -1;          // -1: no body
    double distance = 0;  // along the ray
    V3 point;
};

// The nearest body whose triangles the ray from origin along the unit
// direction crosses (the library's ray cast, every body).
RayHit BodyUnderRay(V3 origin, V3 direction);
// Where the ray meets the floor plane; false when it does not go down.
bool FloorUnderRay(V3 origin, V3 direction, V3& point);

}  // namespace view
