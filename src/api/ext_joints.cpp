// Extension calls on joints: adding one between bodies as they stand,
// removing a body's joints, counting them.
#include <cmath>

#include "api/boundary.h"
#include "api/host_numbers.h"
#include "geom/geometry.h"
#include "joints/joint_anchor.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

extern "C" {

TB_API int TB_CALL TBX_AddJoint(int kind, int idA, const double anchorA[3], int idB,
                                const double anchorB[3], double restLength, double stiffness,
                                int motor) {
    const tb::RigitBody* a = tb::FindBody(idA);
    const tb::RigitBody* b = tb::FindBody(idB);
    if (!a || !b) return TBX_ERROR_UNKNOWN_ID;
    if (!anchorA || !anchorB) return TBX_ERROR_ARGUMENT;
    tb::Vec3f worldA;
    tb::Vec3f worldB;
    float rest = 0;
    float stiff = 0;
    if (!tb::ToFiniteVec3f(anchorA[0], anchorA[1], anchorA[2], &worldA) ||
        !tb::ToFiniteVec3f(anchorB[0], anchorB[1], anchorB[2], &worldB) ||
        !tb::ToFiniteFloat(restLength, &rest) || !tb::ToFiniteFloat(stiffness, &stiff)) {
        return TBX_ERROR_ARGUMENT;
    }
    // The anchors in the bodies' frames, then the entry a joint file would
    // hold for them, appended as the loader appends it.
    const tb::JoyRecord entry =
        tb::JointEntryOnBodies(kind, *a, tb::WorldToBody(*a, worldA), *b,
                               tb::WorldToBody(*b, worldB), rest, stiff, motor != 0);
    // A list that cannot grow is left as it was.
    const int32_t index = tb::Guarded(int32_t{-2}, [&] {
        return tb::AppendJoint(entry, idA, idB, nullptr);
    });
    if (index == -2) return TBX_ERROR_MEMORY;
    return index < 0 ? TBX_ERROR_ARGUMENT : index;
}

TB_API int TB_CALL TBX_RemoveJointsOf(int id) {
    const tb::RigitBody* body = tb::FindBody(id);
    return body ? tb::RemoveJointsOf(*body) : 0;
}

TB_API int TB_CALL TBX_GetJointNum(void) { return static_cast<int>(tb::world.joints.size()); }

}  // extern "C"
