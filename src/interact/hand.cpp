// The hand: a ray from the host's origin along two view angles picks the
// nearest movable body; a held body is then dragged by the picked point or
// carried as a whole. The hand moves particles directly, so the following
// integration turns its moves into velocity.
#include "interact/hand.h"

#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "interact/nearest_crossing.h"
#include "math/trig.h"
#include "world/world.h"

namespace tb {

namespace {

constexpr float kReleaseDistance = 200.0f;  // distance set by a release step
constexpr float kPickRayLength = 200.0f;
constexpr float kNoHit = 10000.0f;          // beyond any hit on the pick ray
constexpr float kDragGain = 0.05f;          // share of the gap closed per drag step
constexpr float kDragLetGo = 0.05f;         // times the radius
constexpr float kCarryGain = 0.1f;          // share of the gap closed per carry step
constexpr float kCarryLetGo = 0.1f;         // times the radius
constexpr float kTiltCutPitch = 88.0f;

float SinOf(float radians) { return static_cast<float>(SinDouble(radians)); }
float CosOf(float radians) { return static_cast<float>(CosDouble(radians)); }

// handPoint - handOrigin has a length a normalisation can divide by. It is
// zero when the hand point coincides with the origin (distance 0, or a
// distance too small to move a far origin in float).
bool HasViewDirection(Vec3f fromOrigin) { return LengthSquared(fromOrigin) > 0.0f; }

void Pick(HandState& hand) {
    if (!HasViewDirection(handPoint - hand.handOrigin)) return;
    Vec3f n = Normalize(handPoint - hand.handOrigin);
    handPoint = hand.handOrigin + n * kPickRayLength;

    // The hand point ends at the nearest hit (or the ray's end).
    const SegmentHit hit =
        NearestCrossing(hand.handOrigin, handPoint, kNoHit, kSkipImmovable | kSkipPlayer);
    if (!hit.body) return;
    RigitBody& body = *hit.body;
    hand.heldBody = &body;
    hand.grabLocal = WorldToBody(body, hit.point);
    for (int k = 0; k < 4; ++k) hand.grabOffsets[k] = body.particles[k] - hit.point;
    hand.handDistance = hit.distance;
}

// Pulls the picked point 5 % of the way to the hand point; lets go when
// that share reaches 5 % of the radius, i.e. the point lags a radius.
void Drag(HandState& hand, RigitBody& body) {
    body.restFrames = 0;
    Vec3f grab = BodyToWorld(body, hand.grabLocal);
    Vec3f d = (handPoint - grab) * kDragGain;
    // Written as "not below" so that a displacement that is not a number
    // (from a non-finite hand setting) lets go instead of moving the body.
    if (!(Length(d) < kDragLetGo * body.radius)) {
        hand.heldBody = nullptr;
        return;
    }
    TetraWeights w = WeightsOfPoint(body, grab);
    ShiftPoint(body, w, d);
}

// T(-pivot) * tilt * turn * T(pivot): the turns of one carry step about
// lines through the hand point.
Mat4 CarryTurn(const HandState& hand, Vec3f n) {
    const Vec3f up = {0.0f, 1.0f, 0.0f};
    Vec3f across = NormalizedCross(n, up);
    Mat4 m = TranslationMatrix(-handPoint);
    // Looking straight up or down there is no horizontal axis across the
    // view to tilt about; the tilt is then left out (never a zero axis).
    if (across != Vec3f{0.0f, 0.0f, 0.0f}) {
        m = MatrixMultiply(m, RotationAxis(across, -hand.handTilt * kDegreesToRadians));
    }
    Vec3f turnAxis = (hand.handSignKeep != 0 && hand.handViewTurn != 0) ? n : up;
    m = MatrixMultiply(m, RotationAxis(turnAxis, hand.handTurn * kDegreesToRadians));
    return MatrixMultiply(m, TranslationMatrix(handPoint));
}

// Moves the whole body toward the hand point plus the grab offsets, turned
// by the hand's turn and tilt.
void Carry(HandState& hand, RigitBody& body) {
    body.restFrames = 0;
    // No view direction (hand point on the origin): no axis for the turn
    // and the tilt and no ray to re-measure along, so this carry step
    // leaves the particles, the grab, the settings and the touch bit as
    // they are (no gravity cancel either); the body stays held and the
    // integration moves it as if it were free.
    if (!HasViewDirection(handPoint - hand.handOrigin)) return;

    // Cancels the gravity of the coming integration, which only acts while
    // gravity is switched on; without it the carry would lift the body.
    if (gravitySwitch) {
        for (Vec3f& p : body.particles) p.y = p.y + body.gravity;
    }
    for (int k = 0; k < 4; ++k) hand.carryTargets[k] = handPoint + hand.grabOffsets[k];

    if (hand.handSignKeep == 0) {
        hand.handTilt = -hand.handTilt;
        hand.handTurn = -hand.handTurn;
        if (hand.handPitch > kTiltCutPitch) hand.handTilt = 0.0f;
    }

    Vec3f n = Normalize(handPoint - hand.handOrigin);
    Mat4 m = CarryTurn(hand, n);
    for (Vec3f& target : hand.carryTargets) target = TransformPoint(target, m);

    Vec3f d[4];
    for (int k = 0; k < 4; ++k) d[k] = (hand.carryTargets[k] - body.particles[k]) * kCarryGain;
    float s = 0.25f * (Length(d[0]) + Length(d[1]) + Length(d[2]) + Length(d[3]));

    // "Not below" also lets go of a step that is not a number.
    if (!(s < kCarryLetGo * body.radius)) {
        hand.heldBody = nullptr;
    } else {
        for (int k = 0; k < 4; ++k) {
            TetraWeights w = WeightsOfPoint(body, body.particles[k]);
            ShiftPoint(body, w, d[k]);
        }
    }

    if (body.flag & kFlagTouchedImmovable) {
        // The body was pushed by an immovable one: take the grab from where
        // it is now and measure the distance along the view again.
        for (int k = 0; k < 4; ++k) hand.grabOffsets[k] = body.particles[k] - handPoint;
        Vec3f view = Normalize(handPoint - hand.handOrigin);
        MeshCrossing crossing =
            SegmentCrossesMesh(body, hand.handOrigin, hand.handOrigin + view * kPickRayLength);
        if (crossing.count >= 1) {
            hand.handDistance = FastDistance(crossing.hit1, hand.handOrigin);
        } else {
            hand.heldBody = nullptr;
        }
    } else {
        // Keeps this step's turn in the grab.
        for (int k = 0; k < 4; ++k) hand.grabOffsets[k] = hand.carryTargets[k] - handPoint;
    }
    body.flag = static_cast<uint8_t>(body.flag & ~kFlagTouchedImmovable);
}

}  // namespace

void SetHand(Vec3f origin, float yaw, float pitch, float turn, float tilt, int32_t mode,
             int32_t signKeep, int32_t viewTurn) {
    HandState& hand = world.hand;
    hand.handOrigin = origin;
    hand.handYaw = yaw;
    hand.handPitch = pitch;
    hand.handTurn = turn;
    hand.handTilt = tilt;
    hand.handMode = mode;
    hand.handSignKeep = signKeep;
    hand.handViewTurn = viewTurn;
}

void GetHand(int32_t* id, double* distance) {
    // heldBody is dropped by the registry when its body is freed, so a
    // set reference always names a live body.
    const HandState& hand = world.hand;
    if (hand.heldBody) {
        *id = hand.heldBody->id;
        *distance = hand.handDistance;
    } else {
        *id = -1;
        *distance = 0.0;
    }
}

Vec3f HandPointFromAngles() {
    const HandState& hand = world.hand;
    float a = hand.handYaw * kDegreesToRadians;
    float b = hand.handPitch * kDegreesToRadians;
    float cosA = CosOf(a);
    float sinA = SinOf(a);
    float cosB = CosOf(b);
    float sinB = SinOf(b);
    Vec3f direction = {-cosA * cosB, sinB, sinA * cosB};
    return hand.handOrigin + hand.handDistance * direction;
}

void HandPhase() {
    HandState& hand = world.hand;
    handPoint = HandPointFromAngles();
    if (hand.handMode == 0) {
        hand.heldBody = nullptr;
        hand.handDistance = kReleaseDistance;
        return;
    }
    if (hand.handMode == 1) Pick(hand);
    RigitBody* body = hand.heldBody;
    if (!body) return;
    if (!(body->flag & kFlagCarry)) {
        Drag(hand, *body);
        return;
    }
    Carry(hand, *body);
}

}  // namespace tb
