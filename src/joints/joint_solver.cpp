// The joint solver. Each joint corrects the distance between its two
// anchor points once per step, sharing the correction by mass, and moves
// the bodies through their particles. A motor joint also turns its first
// body and passes that body's contact push on to both anchors.
//
// An immovable body (mass above 99) is never moved by a joint: it is never
// integrated and its mesh is never refreshed, so moving its particles
// would pull its frame away from the triangles that are drawn and
// collided. The other body still takes its own share of the correction.
#include "joints/joint_solver.h"

#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "world/body.h"

namespace tb {

namespace {

constexpr int32_t kRopeKind = 1;
// A motor turns its body this many degrees about its own X axis per step.
constexpr float kMotorTurnDegrees = -0.15f;

void MoveAnchor(RigitBody& body, const TetraWeights& weights, Vec3f displacement) {
    ShiftPoint(body, weights, displacement);
    RestoreShape(body);
}

}  // namespace

void JoinAnchors(Vec3f& qa, Vec3f& qb, float massA, float massB, float restLength,
                 float stiffness) {
    const float total = massA + massB;
    const float share = total < 0.1f ? 0.5f : massA / total;
    const Vec3f diff = qb - qa;
    float len = FastRootOfSquare(LengthSquared(diff));
    if (len == 0.0f) len = 1.0f;
    const float err = (len - restLength) * stiffness;
    qa = qa + diff * (err * (1.0f - share) / len);
    qb = qb - diff * (share * err / len);
}

void SolveJoint(const JointRecord& joint) {
    RigitBody& a = *joint.bodyA;
    RigitBody& b = *joint.bodyB;
    const bool sameBody = &a == &b;

    const Vec3f pa = BodyToWorld(a, joint.anchorA);
    const Vec3f pb = sameBody ? joint.anchorB : BodyToWorld(b, joint.anchorB);

    // A slack rope does nothing and wakes nobody.
    if (joint.kind == kRopeKind && joint.restLength > FastDistance(pa, pb)) return;
    if (IsAsleep(a) && IsAsleep(b)) return;
    b.restFrames = 0;
    a.restFrames = 0;

    Vec3f qa = pa;
    Vec3f qb = pb;
    if (sameBody) {
        // The world point does not move: the body's point takes it all.
        JoinAnchors(qa, qb, 0.0f, 1.0f, joint.restLength, joint.stiffness);
    } else {
        JoinAnchors(qa, qb, a.mass, b.mass, joint.restLength, joint.stiffness);
    }
    if (!IsImmovable(a)) MoveAnchor(a, joint.weightsA, qa - pa);
    if (!sameBody && b.mass < kImmovableMass) MoveAnchor(b, joint.weightsB, qb - pb);

    if (joint.motor == 0) return;
    // The turn is about the anchor as it was before this step's correction.
    if (!IsImmovable(a)) TurnBodyAboutPoint(a, pa, {kMotorTurnDegrees, 0.0f, 0.0f});
    if (Length(a.contactPush) > 1.0f) a.contactPush = NormalizeOrZero(a.contactPush);
    // A's push goes to both anchors; a same-body joint takes it twice.
    const Vec3f push = a.contactPush;
    if (!IsImmovable(a)) MoveAnchor(a, joint.weightsA, push);
    if (!IsImmovable(b)) MoveAnchor(b, joint.weightsB, push);
}

}  // namespace tb
