// The SSE2 forms of the shape restore, the point weights and the vertex
// refresh (and on targets without SSE2 the plain forms they fall back to)
// must give exactly the plain scalar code's bits: random
// tetrahedra of every scale, slightly and badly out of shape, and the edge
// cases the float arithmetic treats apart (coinciding particles, zero,
// denormal, huge and non-finite coordinates, a zero edge length).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "math/reference_loops.h"
#include "support/float_rng.h"

namespace {

using tb::Vec3f;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenormal = 1e-40f;

class Rng : public tbtest::FloatRng {
public:
    explicit Rng(uint64_t seed) : FloatRng(seed, 11) {}

    Vec3f Unit() {
        const Vec3f v = Point({0, 0, 0}, 1);
        const float l = std::sqrt(tb::LengthSquared(v));
        return l > 0 ? v * (1.0f / l) : Vec3f{1, 0, 0};
    }
};

// Equal bits, except that any NaN equals any NaN: NaN payloads are not
// kept alike by the scalar code from one compiler or target to the next.
bool Same(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool Same(Vec3f a, Vec3f b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

std::string Text(Vec3f v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// A value that replaces one coordinate in the edge cases.
float OddValue(Rng& rng) {
    const float values[] = {0.0f, -0.0f, kDenormal, -kDenormal, 1e-30f, 1e19f, -1e19f, 1e30f,
                            3e38f, kInf, -kInf, kNaN};
    return values[rng.Next() % (sizeof values / sizeof values[0])];
}

// Particles of a regular-ish tetrahedron at a random place, scale and
// turn, then one of several kinds of damage; random previous axes.
tb::RigitBody RandomTetra(Rng& rng) {
    const float scales[] = {1e-3f, 1.0f, 2.0f, 20.0f, 500.0f};
    const float offsets[] = {0.0f, 30.0f, 3999.0f, 250000.0f};
    const float scale = scales[rng.Next() % 5];
    const Vec3f centre = rng.Point({0, 0, 0}, offsets[rng.Next() % 4]);
    const Vec3f corners[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    const Vec3f ax = rng.Unit();
    const Vec3f ay = rng.Unit();
    const Vec3f az = tb::Cross(ax, ay);
    tb::RigitBody b;
    b.edgeLength = scale * 2.828427f;
    for (int i = 0; i < 4; ++i) {
        const Vec3f c = corners[i];
        b.particles[i] = centre + scale * (c.x * ax + c.y * ay + c.z * az);
    }
    switch (rng.Next() % 8) {
    case 0:  // a little out of shape, as after a contact
        for (Vec3f& p : b.particles) p = p + rng.Point({0, 0, 0}, scale * 0.05f);
        break;
    case 1:  // badly out of shape
        for (Vec3f& p : b.particles) p = p + rng.Point({0, 0, 0}, scale * 3.0f);
        break;
    case 2:  // two particles coincide
        b.particles[rng.Next() % 4] = b.particles[rng.Next() % 4];
        break;
    case 3:  // all four coincide
        for (Vec3f& p : b.particles) p = centre;
        break;
    case 4:  // flat: all in one plane
        for (Vec3f& p : b.particles) p.y = centre.y;
        break;
    case 5: {  // one odd coordinate
        Vec3f& p = b.particles[rng.Next() % 4];
        (&p.x)[rng.Next() % 3] = OddValue(rng);
        break;
    }
    case 6:  // an odd or zero edge length
        b.edgeLength = rng.Next() % 2 ? 0.0f : OddValue(rng);
        break;
    default:  // in shape
        break;
    }
    b.axisX = rng.Unit();
    b.axisY = rng.Unit();
    b.axisZ = rng.Unit();
    b.position = centre;
    return b;
}

void ExpectSameBody(const tb::RigitBody& lanes, const tb::RigitBody& plain, int k) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Same(lanes.particles[i], plain.particles[i]))
            << "case " << k << " particle " << i << " " << Text(lanes.particles[i]) << " vs "
            << Text(plain.particles[i]);
    }
    ASSERT_TRUE(Same(lanes.axisX, plain.axisX)) << "case " << k;
    ASSERT_TRUE(Same(lanes.axisY, plain.axisY)) << "case " << k;
    ASSERT_TRUE(Same(lanes.axisZ, plain.axisZ)) << "case " << k;
    ASSERT_TRUE(Same(lanes.position, plain.position)) << "case " << k;
}

TEST(MechanicsLanes, RestoreShapeEqualsThePlainCode) {
    if (!tb::MechanicsUseLanes()) GTEST_SKIP() << "no SSE2 lanes on this target";
    tb::SetReferenceLoops(false);
    Rng rng(1);
    for (int k = 0; k < 200000; ++k) {
        tb::RigitBody lanes = RandomTetra(rng);
        tb::RigitBody plain = lanes;
        // Several passes, as the body update repeats them: later passes
        // start from nearly settled shapes.
        const int passes = 1 + static_cast<int>(rng.Next() % 4);
        for (int pass = 0; pass < passes; ++pass) {
            tb::RestoreShape(lanes);
            tb::RestoreShapePlain(plain);
        }
        ExpectSameBody(lanes, plain, k);
    }
}

// Two to eight bodies restored side by side, and lists that name a body
// twice (which must be restored twice, one pass after the other).
TEST(MechanicsLanes, RestoreShapesEqualPlainRestoresInTurn) {
    tb::SetReferenceLoops(false);
    Rng rng(4);
    for (int k = 0; k < 100000; ++k) {
        const int32_t count = 2 + static_cast<int32_t>(k % (tb::kMostRestoredTogether - 1));
        tb::RigitBody bodies[tb::kMostRestoredTogether], plain[tb::kMostRestoredTogether];
        tb::RigitBody* list[tb::kMostRestoredTogether];
        for (int32_t j = 0; j < count; ++j) {
            bodies[j] = plain[j] = RandomTetra(rng);
            list[j] = &bodies[j];
        }
        std::vector<int32_t> order;  // the plain restores, in turn
        for (int32_t j = 0; j < count; ++j) order.push_back(j);
        if (k % 10 == 0) {
            list[count - 1] = &bodies[0];
            order.back() = 0;
        }
        if (count == 2) {
            tb::RestoreShapes(*list[0], *list[1]);
        } else {
            tb::RestoreShapesOf(list, count);
        }
        for (int32_t j : order) tb::RestoreShapePlain(plain[j]);
        for (int32_t j : order) ExpectSameBody(bodies[j], plain[j], k);
    }
}

TEST(MechanicsLanes, WeightsOfPointEqualThePlainCode) {
    if (!tb::MechanicsUseLanes()) GTEST_SKIP() << "no SSE2 lanes on this target";
    tb::SetReferenceLoops(false);
    Rng rng(2);
    for (int k = 0; k < 200000; ++k) {
        const tb::RigitBody body = RandomTetra(rng);
        Vec3f point;
        switch (rng.Next() % 4) {
        case 0:  // a particle itself
            point = body.particles[rng.Next() % 4];
            break;
        case 1: {  // an odd coordinate
            point = rng.Point(body.particles[0], 10);
            (&point.x)[rng.Next() % 3] = OddValue(rng);
            break;
        }
        default:
            point = rng.Point(body.particles[rng.Next() % 4], body.edgeLength * 2);
            break;
        }
        const tb::TetraWeights lanes = tb::WeightsOfPoint(body, point);
        const tb::TetraWeights plain = tb::WeightsOfPointPlain(body, point);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(Same(lanes.w[i], plain.w[i]))
                << "case " << k << " weight " << i << ": " << lanes.w[i] << " vs " << plain.w[i];
        }
    }
}

// The refresh from random frames (unit and odd axes, far positions, odd
// coordinates) over records of every size, against the scalar loop.
TEST(MechanicsLanes, PlaceRecordsEqualsThePlainLoop) {
    tb::SetReferenceLoops(false);
    Rng rng(3);
    for (int k = 0; k < 20000; ++k) {
        tb::RigitBody lanes;
        const int32_t count = static_cast<int32_t>(rng.Next() % 40);
        const float spread = k % 3 == 0 ? 1e-3f : (k % 3 == 1 ? 20.0f : 3000.0f);
        for (int32_t i = 0; i < count; ++i) {
            Vec3f local = rng.Point({0, 0, 0}, spread);
            if (rng.Next() % 16 == 0) (&local.x)[rng.Next() % 3] = OddValue(rng);
            lanes.vertices.push_back({rng.Point({0, 0, 0}, 5), local, {{0.1f, 0.2f, 0.3f, 0.4f}}});
        }
        lanes.position = rng.Point({0, 0, 0}, k % 2 ? 4000.0f : 250000.0f);
        lanes.axisX = rng.Unit();
        lanes.axisY = rng.Unit();
        lanes.axisZ = rng.Unit();
        if (rng.Next() % 8 == 0) (&lanes.axisY.x)[rng.Next() % 3] = OddValue(rng);
        if (rng.Next() % 8 == 0) (&lanes.position.x)[rng.Next() % 3] = OddValue(rng);
        tb::RigitBody plain = lanes;
        // Only the first records are placed; the rest keep their values.
        const int32_t placed = count == 0 ? 0 : static_cast<int32_t>(rng.Next() % (count + 1));
        tb::PlaceRecords(lanes, placed);
        tb::PlaceRecordsPlain(plain, placed);
        for (int32_t i = 0; i < count; ++i) {
            const tb::VertexRecord& a = lanes.vertices[i];
            const tb::VertexRecord& b = plain.vertices[i];
            ASSERT_TRUE(Same(a.world, b.world))
                << "case " << k << " record " << i << " " << Text(a.world) << " vs " << Text(b.world);
            ASSERT_TRUE(Same(a.local, b.local)) << "case " << k << " record " << i;
            for (int w = 0; w < 4; ++w) ASSERT_EQ(a.weights.w[w], b.weights.w[w]) << "case " << k;
        }
    }
}

}  // namespace
