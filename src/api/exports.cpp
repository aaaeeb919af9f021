// The twenty exported functions: convert the host's doubles to floats,
// find the body, and hand the work to the subsystem that owns it.
// An id that no live body has gives no effect, zero out-arguments (-1
// where an id is reported) and a zero result. Doubles that would carry
// NaN or infinity into a body make the call change nothing; settings
// outside the range the simulation stays bounded in are clamped
// (api/host_numbers.h, docs/robustness.md).
// A NULL out-argument is skipped; a NULL in-argument makes the call do
// nothing (and return 0). No exception leaves an export (api/boundary.h).
#include "tumbrel/tumbrel.h"

#include "api/boundary.h"
#include "api/fps.h"
#include "api/host_numbers.h"
#include "dynamics/mechanics.h"
#include "step/step.h"
#include "step/threaded_pairs.h"
#include "interact/hand.h"
#include "interact/player.h"
#include "model/add_objects.h"
#include "view/culling.h"
#include "view/poly.h"
#include "world/world.h"

namespace {

tb::Vec3f ToVec3f(const TB_Vec3d* v) {
    return {static_cast<float>(v->x), static_cast<float>(v->y), static_cast<float>(v->z)};
}

void WriteVec3d(TB_Vec3d* out, tb::Vec3f v) {
    if (!out) return;
    out->x = v.x;
    out->y = v.y;
    out->z = v.z;
}

}  // namespace

extern "C" {

TB_API void TB_CALL TB_GetFps(double* out) {
    if (!out) return;
    tb::Guarded([&] { *out = tb::Fps::Instance().Tick(); });
}

TB_API void TB_CALL TB_RigitEnd(void) {
    tb::ClearWorld();
    tb::StopStepThreads();  // no worker thread outlives an emptied world
}

#if !defined(_WIN32)
// One function under two names; the Windows export table maps ordinal 20
// to the same entry.
TB_API void TB_CALL TB_Clear(void) __attribute__((alias("TB_RigitEnd")));
#endif

TB_API void TB_CALL TB_AddRigitObject(const char* path, double x, double y, double z,
                                      double ax, double ay, double az) {
    if (!path) return;
    tb::Vec3f position;
    tb::Vec3f angles;
    if (!tb::ToFiniteVec3f(x, y, z, &position) || !tb::ToFiniteVec3f(ax, ay, az, &angles)) {
        // Nowhere to put the bodies: the call adds nothing, as for a model
        // file that does not exist (the group counter still advances).
        tb::AddObjects(nullptr, {0, 0, 0}, {0, 0, 0});
        return;
    }
    tb::AddObjects(path, position, angles);
}

TB_API void TB_CALL TB_Delete(void) { tb::DeleteMarked(); }

TB_API void TB_CALL TB_Oparation(void) {
    try {
        tb::SimulationStep();
    } catch (...) {
        // Out of memory for the pair grid's storage: the step ends early.
        // The grid is only a cache of where the bodies are; emptied, the
        // next step builds it again from the bodies.
        tb::world.pairGrid = tb::PairGrid{};
        tb::world.pairPartners = std::vector<int32_t>{};
    }
}

TB_API int TB_CALL TB_CheckCulling(int id, const TB_Vec3d* camera, double yaw, double pitch) {
    if (!camera) return 0;
    return tb::Guarded(0, [&] {
        return tb::CheckCulling(id, ToVec3f(camera), static_cast<float>(yaw),
                                static_cast<float>(pitch));
    });
}

TB_API int TB_CALL TB_CheckBsphere(const TB_Vec3d* centre, double radius) {
    if (!centre) return 0;
    return tb::CheckBsphere(ToVec3f(centre), radius);
}

TB_API int TB_CALL TB_GetRigitNum(void) { return tb::world.bodyCount; }

TB_API TB_DrawVertex* TB_CALL TB_GetRigitPoly(int id) { return tb::GetRigitPoly(id); }

TB_API int TB_CALL TB_GetRigitTnum(int id) {
    const tb::RigitBody* body = tb::FindBody(id);
    return body ? body->triangleCount : 0;
}

TB_API void TB_CALL TB_GetRigitStat(int id, TB_Vec3d* position, TB_Vec3d* up, int* rest) {
    const tb::RigitBody* body = tb::FindBody(id);
    if (!body) {
        WriteVec3d(position, {0, 0, 0});
        WriteVec3d(up, {0, 0, 0});
        if (rest) *rest = 0;
        return;
    }
    WriteVec3d(position, body->position);
    WriteVec3d(up, body->axisY);
    if (rest) *rest = body->restFrames;
}

TB_API void TB_CALL TB_GetRigitHand(int* id, double* distance) {
    int32_t held = -1;
    double reach = 0.0;
    tb::GetHand(&held, &reach);
    if (id) *id = held;
    if (distance) *distance = reach;
}

TB_API void TB_CALL TB_SetRigitHand(const TB_Vec3d* origin, double yaw, double pitch,
                                    double turn, double tilt, int mode, int signKeep,
                                    int viewTurn) {
    if (!origin) return;
    tb::SetHand(ToVec3f(origin), static_cast<float>(yaw), static_cast<float>(pitch),
                static_cast<float>(turn), static_cast<float>(tilt), mode, signKeep, viewTurn);
}

TB_API void TB_CALL TB_SetGravitySwitch(void) {
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) n->body.restFrames = 0;
    if (tb::world.bodyCount != 0) tb::gravitySwitch = !tb::gravitySwitch;
}

TB_API void TB_CALL TB_SetRigit_m_and_f(int id, double mass, double friction) {
    tb::RigitBody* body = tb::FindBody(id);
    float m = 0;
    float f = 0;
    if (!body || !tb::ToFiniteFloat(mass, &m) || !tb::ToFiniteFloat(friction, &f)) return;
    body->mass = tb::SafeMass(m);
    body->friction = tb::SafeFriction(f);
}

TB_API void TB_CALL TB_SetRigitPlayer(int id) { tb::SetPlayer(id); }

TB_API void TB_CALL TB_SetRigitFlag(int id, int flag) {
    tb::RigitBody* body = tb::FindBody(id);
    if (!body) return;
    body->flag = static_cast<uint8_t>(flag & 0xFF);
}

TB_API void TB_CALL TB_SetRigitGraDam(int id, double gravity, double damping) {
    tb::RigitBody* body = tb::FindBody(id);
    float g = 0;
    float d = 0;
    if (!body || !tb::ToFiniteFloat(gravity, &g) || !tb::ToFiniteFloat(damping, &d)) return;
    body->gravity = tb::SafeGravity(g);
    body->damping = tb::SafeDamping(d);
}

TB_API void TB_CALL TB_SetRigitAddSpd(int id, const TB_Vec3d* delta) {
    tb::RigitBody* body = tb::FindBody(id);
    tb::Vec3f change;
    if (!body || !delta || !tb::ToFiniteVec3f(delta->x, delta->y, delta->z, &change)) return;
    tb::AddVelocity(*body, tb::SafeVelocityChange(change));
}

}  // extern "C"
