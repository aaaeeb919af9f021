#include "dynamics/mechanics.h"

#include <cmath>

#include "geom/geometry.h"
#include "math/trig.h"

namespace tb {

namespace {

// The unit vector of e, or the previous axis when e has no length (or is
// not finite): a tetrahedron whose particles coincide has lost its frame,
// and keeping the last one is the only choice that neither invents a
// direction nor lets a division by zero into the body.
Vec3f AxisOrPrevious(Vec3f e, Vec3f previous) {
    float length = std::sqrt(LengthSquared(e));
    if (!(length > 0) || !std::isfinite(length)) return previous;
    return {e.x / length, e.y / length, e.z / length};
}

}  // namespace

void RestoreShape(RigitBody& body) {
    Vec3f* p = body.particles;
    const float rest = body.edgeLength;
    SolveEdge(p[1], p[0], rest, 1.0f);
    SolveEdge(p[2], p[0], rest, 1.0f);
    SolveEdge(p[3], p[0], rest, 1.0f);
    SolveEdge(p[2], p[1], rest, 1.0f);
    SolveEdge(p[3], p[1], rest, 1.0f);
    SolveEdge(p[3], p[2], rest, 1.0f);

    body.axisZ = AxisOrPrevious(p[1] - p[2], body.axisZ);
    body.axisX = AxisOrPrevious(p[3] - p[0], body.axisX);
    // Parallel axes leave no up direction either; keep the last one too
    // rather than a zero axis that would collapse the mesh.
    Vec3f up = NormalizedCross(body.axisZ, body.axisX);
    if (up != Vec3f{0, 0, 0}) body.axisY = up;

    body.position = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
}

TetraWeights WeightsOfPoint(const RigitBody& body, Vec3f point) {
    const Vec3f* p = body.particles;
    float height = body.edgeLength * 0.816496f;
    Vec3f n1 = NormalizedCross(p[2] - p[0], p[3] - p[0]);
    Vec3f n2 = NormalizedCross(p[3] - p[0], p[1] - p[0]);
    Vec3f n3 = NormalizedCross(p[0] - p[2], p[1] - p[0]);
    Vec3f d = p[0] - point;
    TetraWeights w;
    w.w[1] = Dot(n1, d) / height;
    w.w[2] = Dot(n2, d) / height;
    w.w[3] = Dot(n3, d) / height;
    w.w[0] = 1.0f - (w.w[1] + w.w[2] + w.w[3]);
    return w;
}

void ShiftPoint(RigitBody& body, const TetraWeights& weights, Vec3f displacement) {
    const float* w = weights.w;
    float squares = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] + w[3] * w[3];
    // Weights whose squares sum to zero or overflow (a bad joint file, for
    // instance) name no point of the body: moving nothing beats spreading
    // inf/NaN into the particles.
    if (!(squares > 0) || !std::isfinite(squares)) return;
    float s = 1.0f / squares;
    Vec3f d = displacement * s;
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return;
    for (int i = 0; i < 4; ++i) body.particles[i] = body.particles[i] + w[i] * d;
}

namespace {

// A turn about an axis that has no direction (a body without a frame yet)
// is left out instead of normalising a zero vector.
Mat4 TurnAbout(Vec3f axis, float angle) {
    if (LengthSquared(axis) == 0) return IdentityMatrix();
    return RotationAxis(axis, angle);
}

}  // namespace

void TurnBodyAboutPoint(RigitBody& body, Vec3f pivot, Vec3f anglesDegrees) {
    float ax = anglesDegrees.x * kDegreesToRadians;
    float ay = anglesDegrees.y * kDegreesToRadians;
    float az = anglesDegrees.z * kDegreesToRadians;
    Mat4 m = TranslationMatrix(-pivot);
    m = MatrixMultiply(m, TurnAbout(body.axisX, ax));
    m = MatrixMultiply(m, TurnAbout(body.axisY, ay));
    m = MatrixMultiply(m, TurnAbout(body.axisZ, az));
    m = MatrixMultiply(m, TranslationMatrix(pivot));
    for (Vec3f& p : body.particles) p = TransformPoint(p, m);
}

void AddVelocity(RigitBody& body, Vec3f delta) {
    ShiftPoint(body, TetraWeights{{0.25f, 0.25f, 0.25f, 0.25f}}, delta);
}

}  // namespace tb
