// The twenty exported functions: convert the host's doubles to floats,
// find the body, and hand the work to the subsystem that owns it.
// An id that no live body has gives no effect, zero out-arguments (-1
// where an id is reported) and a zero result.
#include "tumbrel/tumbrel.h"

#include "api/fps.h"
#include "dynamics/mechanics.h"
#include "dynamics/step.h"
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
    out->x = v.x;
    out->y = v.y;
    out->z = v.z;
}

}  // namespace

extern "C" {

TB_API void TB_CALL TB_GetFps(double* out) { *out = tb::Fps::Instance().Tick(); }

TB_API void TB_CALL TB_RigitEnd(void) { tb::ClearWorld(); }

#if !defined(_WIN32)
// One function under two names; the Windows export table maps ordinal 20
// to the same entry.
TB_API void TB_CALL TB_Clear(void) __attribute__((alias("TB_RigitEnd")));
#endif

TB_API void TB_CALL TB_AddRigitObject(const char* path, double x, double y, double z,
                                      double ax, double ay, double az) {
    tb::AddObjects(path,
                   {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)},
                   {static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az)});
}

TB_API void TB_CALL TB_Delete(void) { tb::DeleteMarked(); }

TB_API void TB_CALL TB_Oparation(void) { tb::SimulationStep(); }

TB_API int TB_CALL TB_CheckCulling(int id, const TB_Vec3d* camera, double yaw, double pitch) {
    return tb::CheckCulling(id, ToVec3f(camera), static_cast<float>(yaw),
                            static_cast<float>(pitch));
}

TB_API int TB_CALL TB_CheckBsphere(const TB_Vec3d* centre, double radius) {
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
        *rest = 0;
        return;
    }
    WriteVec3d(position, body->position);
    WriteVec3d(up, body->axisY);
    *rest = body->restFrames;
}

TB_API void TB_CALL TB_GetRigitHand(int* id, double* distance) {
    int32_t held = -1;
    tb::GetHand(&held, distance);
    *id = held;
}

TB_API void TB_CALL TB_SetRigitHand(const TB_Vec3d* origin, double yaw, double pitch,
                                    double turn, double tilt, int mode, int signKeep,
                                    int viewTurn) {
    tb::SetHand(ToVec3f(origin), static_cast<float>(yaw), static_cast<float>(pitch),
                static_cast<float>(turn), static_cast<float>(tilt), mode, signKeep, viewTurn);
}

TB_API void TB_CALL TB_SetGravitySwitch(void) {
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) n->body.restFrames = 0;
    if (tb::world.bodyCount != 0) tb::gravitySwitch = !tb::gravitySwitch;
}

TB_API void TB_CALL TB_SetRigit_m_and_f(int id, double mass, double friction) {
    tb::RigitBody* body = tb::FindBody(id);
    if (!body) return;
    body->mass = static_cast<float>(mass);
    body->friction = static_cast<float>(friction);
}

TB_API void TB_CALL TB_SetRigitPlayer(int id) { tb::SetPlayer(id); }

TB_API void TB_CALL TB_SetRigitFlag(int id, int flag) {
    tb::RigitBody* body = tb::FindBody(id);
    if (!body) return;
    body->flag = static_cast<uint8_t>(flag & 0xFF);
}

TB_API void TB_CALL TB_SetRigitGraDam(int id, double gravity, double damping) {
    tb::RigitBody* body = tb::FindBody(id);
    if (!body) return;
    body->gravity = static_cast<float>(gravity);
    body->damping = static_cast<float>(damping);
}

TB_API void TB_CALL TB_SetRigitAddSpd(int id, const TB_Vec3d* delta) {
    tb::RigitBody* body = tb::FindBody(id);
    if (!body) return;
    tb::AddVelocity(*body, ToVec3f(delta));
}

}  // extern "C"
