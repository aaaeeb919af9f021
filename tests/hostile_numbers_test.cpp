// Hostile numbers from the host and from files: NaN, infinity, values
// beyond the float range, settings far outside their meaning, model files
// with huge, tiny and degenerate geometry. Each is either refused where it
// enters or clamped to the range the simulation stays bounded in; ordinary
// values pass unchanged. After many steps every number of every body must
// still be finite, and the world must still work.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "joints/joint_file.h"
#include "model/body_build.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "world/world.h"

namespace {

// NaN compares false with everything, so a plain range test such as x > limit lets it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest float is about 3.4e38. std::isfinite on the double accepts this value, so only a
// check made against the float range, or after narrowing, can refuse it.
constexpr double kBeyondFloat = 1e39;  // finite double, infinite as a float

std::string Model(const char* name) {
    return tbtest::SourcePath(std::string("samples/models/") + name);
}

// A cube resting on the floor, a turned cube falling onto it, a ball
// beside them: contacts, floor and integration all take part.
void BuildScene() {
    // The order of these calls matters: in an empty world the bodies get the ids 0, 1 and 2, and
    // the tests address them by those numbers.
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 5.1, 0, 0, 0, 0);
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 2, 18, 1, 10, 20, 30);
    TB_AddRigitObject(Model("ball.mqo").c_str(), -14, 12, 3, 0, 0, 0);
}

bool Finite(const TB_Vec3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every particle, axis, position, vertex and weight of every body, and
// what the queries hand the host.
::testing::AssertionResult WorldIsFinite() {
    // The walk goes over the internal list, so it needs no guess about which ids are in use. Each
    // body is checked twice: first its stored state, then what the public queries derive from it.
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) {
        const tb::RigitBody& b = n->body;
        if (!tb::BodyIsFinite(b)) {
            return ::testing::AssertionFailure() << "body " << b.id << " holds a non-finite number";
        }
        TB_Vec3d pos;
        TB_Vec3d up;
        int rest = 0;
        TB_GetRigitStat(b.id, &pos, &up, &rest);
        if (!Finite(pos) || !Finite(up)) {
            return ::testing::AssertionFailure() << "body " << b.id << " reports a non-finite state";
        }
        const TB_DrawVertex* v = TB_GetRigitPoly(b.id);
        // TB_GetRigitTnum counts triangles and the vertex array holds three corners for each, so a
        // body of 12 triangles has 36 vertices to check.
        for (int k = 0; k < 3 * TB_GetRigitTnum(b.id); ++k) {
            if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y) || !std::isfinite(v[k].z) ||
                !std::isfinite(v[k].nx) || !std::isfinite(v[k].ny) || !std::isfinite(v[k].nz)) {
                return ::testing::AssertionFailure() << "body " << b.id << " draws a non-finite vertex";
            }
        }
    }
    int held = 0;
    double distance = 0;
    // The hand is asked even when nothing is held, since its distance is kept apart from the
    // bodies and could go bad on its own.
    TB_GetRigitHand(&held, &distance);
    if (!std::isfinite(distance)) return ::testing::AssertionFailure() << "hand distance not finite";
    return ::testing::AssertionSuccess();
}

// Steps, checking after every one.
::testing::AssertionResult StepsStayFinite(int steps, const std::function<void()>& before = {}) {
    // The first bad step ends the loop, and its zero-based number goes into the message. Checking
    // only at the end would hide where the number first went wrong.
    for (int s = 0; s < steps; ++s) {
        // A default std::function converts to false, so callers without a hook need no special
        // case.
        if (before) before();
        TB_Oparation();
        ::testing::AssertionResult ok = WorldIsFinite();
        if (!ok) return ok << " after step " << s;
    }
    return ::testing::AssertionSuccess();
}

// The world still works: a new cube dropped beside everything lands on
// the floor and comes to rest there.
void ExpectWorldUsable() {
    // The id has to be worked out before the add, because TB_AddRigitObject returns nothing here.
    // A new body takes the tail's id plus one: with bodies 0, 1 and 2 present it becomes 3, and in
    // an empty world 0.
    const int id = TB_GetRigitNum() > 0 ? tb::world.tail->body.id + 1 : 0;
    // The spot is far from where the scenes are built, so the result depends on the floor and the
    // stepping, not on a chance contact with a test body.
    TB_AddRigitObject(Model("cube10.mqo").c_str(), 3000, 30, 3000, 0, 0, 0);
    // A fatal assertion in a helper leaves only the helper. The calling test goes on, but is
    // already marked as failed.
    ASSERT_NE(tb::FindBody(id), nullptr);
    for (int s = 0; s < 400; ++s) TB_Oparation();
    TB_Vec3d pos;
    TB_Vec3d up;
    int rest = 0;
    TB_GetRigitStat(id, &pos, &up, &rest);
    // The three checks together mean a proper landing: the centre between 4.8 and 5.4, the up axis
    // within about 8 degrees of vertical, and more than 30 frames counted at rest. A cube still
    // rocking or sunk into the floor fails at least one of them.
    EXPECT_NEAR(pos.y, 5.1, 0.3);
    EXPECT_GT(up.y, 0.99);
    EXPECT_GT(rest, 30);
}

// -------------------------------------------------------- body settings

struct SettingCase {
    // One call with the values it must leave behind. All four fields are listed in every case, so
    // a setter that touches a field it has no business with is caught as well.
    const char* name;
    std::function<void(int id)> call;
    // The body's fields after the call: mass, friction, gravity, damping
    // (a fresh body has 1, 0.05, 0.1, 0.97).
    float mass, friction, gravity, damping;
    // Repetition finds errors that build up: a factor slightly above its limit may look harmless
    // once but grow when it is set again before each step.
    bool everyStep;  // repeat the call before every step
};

std::vector<SettingCase> SettingCases() {
    // The inner lambda captures its numbers by value, so the stored calls stay valid after this
    // function returns. Each setter takes a pair that is refused as a whole: mf(3, kNaN) must
    // leave the mass at 1, although 3 alone would be fine. Clamping works on each value
    // separately: mf(1, -1) keeps mass 1 and turns the friction into 0.
    auto mf = [](double m, double f) { return [=](int id) { TB_SetRigit_m_and_f(id, m, f); }; };
    auto gd = [](double g, double d) { return [=](int id) { TB_SetRigitGraDam(id, g, d); }; };
    return {
        // Ordinary values are stored as given.
        {"ordinary mass and friction", mf(50, 0.3), 50, 0.3f, 0.1f, 0.97f, false},
        {"immovable mass", mf(100, 0.05), 100, 0.05f, 0.1f, 0.97f, false},
        {"very large mass stays immovable", mf(1e30, 0.05), 1e30f, 0.05f, 0.1f, 0.97f, false},
        {"zero mass", mf(0, 0.05), 0, 0.05f, 0.1f, 0.97f, false},
        {"zero friction", mf(1, 0), 1, 0, 0.1f, 0.97f, false},
        {"friction 2 (reverses the slide, never grows it)", mf(1, 2), 1, 2, 0.1f, 0.97f, false},
        {"ordinary gravity and damping", gd(0.2, 0.5), 1, 0.05f, 0.2f, 0.5f, false},
        {"no damping loss", gd(0, 1), 1, 0.05f, 0, 1, false},
        {"negative gravity", gd(-0.3, 0.97), 1, 0.05f, -0.3f, 0.97f, false},
        // Not a number, infinite or beyond float: the call changes nothing.
        {"NaN mass", mf(kNaN, 0.3), 1, 0.05f, 0.1f, 0.97f, false},
        {"infinite mass", mf(kInf, 0.3), 1, 0.05f, 0.1f, 0.97f, false},
        {"mass beyond float", mf(kBeyondFloat, 0.3), 1, 0.05f, 0.1f, 0.97f, false},
        {"NaN friction", mf(3, kNaN), 1, 0.05f, 0.1f, 0.97f, false},
        {"NaN gravity", gd(kNaN, 0.5), 1, 0.05f, 0.1f, 0.97f, false},
        {"infinite damping", gd(0.2, -kInf), 1, 0.05f, 0.1f, 0.97f, false},
        {"gravity beyond float", gd(-kBeyondFloat, 0.5), 1, 0.05f, 0.1f, 0.97f, false},
        // Finite but outside the range that keeps motion bounded: clamped.
        {"negative mass", mf(-5, 0.05), 0, 0.05f, 0.1f, 0.97f, false},
        {"negative friction", mf(1, -1), 1, 0, 0.1f, 0.97f, false},
        {"friction far above 2", mf(1, 1e20), 1, 2, 0.1f, 0.97f, false},
        {"damping above 1", gd(0.1, 1.1), 1, 0.05f, 0.1f, 1, false},
        {"damping far above 1", gd(0.1, 1e6), 1, 0.05f, 0.1f, 1, false},
        {"negative damping", gd(0.1, -1), 1, 0.05f, 0.1f, 0, false},
        {"huge gravity", gd(1e20, 0.97), 1, 0.05f, 10000, 0.97f, false},
        {"huge upward gravity, no damping", gd(-1e20, 1), 1, 0.05f, -10000, 1, false},
        // Repeated every step, as a host's frame loop would.
        {"friction 1e6 every step", mf(1, 1e6), 1, 2, 0.1f, 0.97f, true},
        {"damping 2 every step", gd(0.1, 2), 1, 0.05f, 0.1f, 1, true},
    };
}

class HostileSetting : public tbtest::WorldTest,
                       public ::testing::WithParamInterface<SettingCase> {};

TEST_P(HostileSetting, IsStoredRefusedOrClampedAndTheWorldStaysFinite) {
    const SettingCase& c = GetParam();
    // The setting must come after the scene is built, as body 1 has to exist, and before the first
    // step, so that it governs the whole fall.
    BuildScene();
    // Body 1 is the falling cube: it reaches the floor, the other cube and
    // possibly the ball.
    c.call(1);
    const tb::RigitBody& b = *tb::FindBody(1);
    // Exact comparison is intended. The expected values are floats, so 0.3 must arrive as 0.3f,
    // and a clamped value must sit exactly on its limit: friction within 0 to 2, damping within 0
    // to 1, gravity within -10000 to 10000. Mass has a lower limit of 0 but passes 1e30 unchanged.
    EXPECT_EQ(b.mass, c.mass);
    EXPECT_EQ(b.friction, c.friction);
    EXPECT_EQ(b.gravity, c.gravity);
    EXPECT_EQ(b.damping, c.damping);
    EXPECT_TRUE(StepsStayFinite(1500, c.everyStep ? std::function<void()>([&] { c.call(1); })
                                                   : std::function<void()>()));
    ExpectWorldUsable();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSetting, ::testing::ValuesIn(SettingCases()),
                         [](const ::testing::TestParamInfo<SettingCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so everything else is dropped: "NaN mass" becomes
                             // "NaNmass". Names must still differ after this, or the suite fails
                             // to register.
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// ------------------------------------------------------- velocity change

struct KickCase {
    const char* name;
    TB_Vec3d delta;
    // The expected shift is given in float, the type the particles are stored in. Limits apply to
    // each component separately: {1e20, -1e30, 3} becomes {10000, -10000, 3}, so the direction of
    // a huge change isn't kept. A component that isn't finite as a float cancels the whole change.
    tb::Vec3f moved;  // how far every particle moves at the call
};

class HostileKick : public tbtest::WorldTest, public ::testing::WithParamInterface<KickCase> {};

TEST_P(HostileKick, MovesAllParticlesByTheClampedChangeOrNotAtAll) {
    const KickCase& c = GetParam();
    BuildScene();
    tb::Vec3f before[4];
    // The positions are copied out before the call, since the call moves the particles in place.
    // The array must have the same element type and count as the body's particles for this raw
    // copy to be valid.
    std::memcpy(before, tb::FindBody(1)->particles, sizeof before);
    TB_SetRigitAddSpd(1, &c.delta);
    const tb::RigitBody& b = *tb::FindBody(1);
    for (int k = 0; k < 4; ++k) {
        // The expected value is one float addition on the saved position, the same arithmetic as
        // the shift itself, so exact equality holds. For a refused change it reduces to the old
        // position plus 0, which shows that no particle moved. Comparing all four also shows that
        // the body was shifted and not turned or bent.
        EXPECT_EQ(b.particles[k].x, before[k].x + c.moved.x) << k;
        EXPECT_EQ(b.particles[k].y, before[k].y + c.moved.y) << k;
        EXPECT_EQ(b.particles[k].z, before[k].z + c.moved.z) << k;
    }
    EXPECT_TRUE(StepsStayFinite(1500));
    // The same change before every step.
    EXPECT_TRUE(StepsStayFinite(300, [&] { TB_SetRigitAddSpd(1, &c.delta); }));
    ExpectWorldUsable();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileKick,
    ::testing::Values(KickCase{"Ordinary", {0.5, 1, -0.25}, {0.5f, 1, -0.25f}},
                      KickCase{"AtTheLimit", {-10000, 10000, 0}, {-10000, 10000, 0}},
                      KickCase{"Huge", {1e20, -1e30, 3}, {10000, -10000, 3}},
                      KickCase{"NaN", {0, kNaN, 0}, {0, 0, 0}},
                      KickCase{"Infinite", {kInf, 0, 0}, {0, 0, 0}},
                      KickCase{"BeyondFloat", {0, 0, -kBeyondFloat}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<KickCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------- placement and turn

struct PlacementCase {
    const char* name;
    double x, y, z, ax, ay, az;
    // False means that the call must leave the number of bodies as it was.
    bool added;
};

using HostileAdd = tbtest::WorldTest;

TEST_F(HostileAdd, NonFinitePlacementOrTurnAddsNothingAndFiniteOnesStayFinite) {
    const PlacementCase cases[] = {
        {"ordinary", 0, 30, 0, 10, 20, 30, true},
        {"very large angles", 0, 30, 0, 1e20, -1e20, 3e38, true},
        {"far outside the walls", 1e6, 1e6, -1e6, 0, 0, 0, true},
        // Finite, but so far out that the walls' first corrections overflow.
        {"far beyond the float arithmetic's reach", 0, 30, 1.9e28, 0, 0, 0, false},
        {"NaN position", kNaN, 30, 0, 0, 0, 0, false},
        {"infinite position", 0, -kInf, 0, 0, 0, 0, false},
        {"position beyond float", 0, 0, kBeyondFloat, 0, 0, 0, false},
        {"NaN angle", 0, 30, 0, 0, kNaN, 0, false},
        {"infinite angle", 0, 30, 0, kInf, 0, 0, false},
        {"angle beyond float", 0, 30, 0, 0, 0, -kBeyondFloat, false},
    };
    // The cases share one test and one world, so each starts by emptying it and building the scene
    // again. Otherwise bodies from earlier cases would pile up and change the contacts.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        TB_RigitEnd();
        BuildScene();
        const int bodies = TB_GetRigitNum();
        // Read after BuildScene, because its three adds move the counter too.
        const int32_t groups = tb::world.groupCounter;
        TB_AddRigitObject(Model("cube10.mqo").c_str(), c.x, c.y, c.z, c.ax, c.ay, c.az);
        EXPECT_EQ(TB_GetRigitNum(), bodies + (c.added ? 1 : 0));
        // The counter goes up by one whether or not the body was added, so a refused placement
        // still uses up a group number. Code that relies on group numbers must therefore expect
        // gaps.
        EXPECT_EQ(tb::world.groupCounter, groups + 1);
        // The steps run for refused cases as well, to show that the attempt left nothing behind in
        // the bodies already there.
        EXPECT_TRUE(StepsStayFinite(600));
    }
    ExpectWorldUsable();
}

// ----------------------------------------------------------- model files

std::string ObjectText(const std::vector<std::string>& points,
                       const std::vector<std::string>& faces) {
    // The counts in the headers come from the lists themselves, so they always agree with the
    // lines that follow. Points and faces are passed as raw text, which lets a case write "nan" or
    // "1e39" exactly as a file would hold it.
    std::string t = "Metasequoia Document\nObject \"o\" {\n\tvertex " +
                    std::to_string(points.size()) + " {\n";
    for (const std::string& p : points) t += "\t\t" + p + "\n";
    t += "\t}\n\tface " + std::to_string(faces.size()) + " {\n";
    for (const std::string& f : faces) t += "\t\t" + f + "\n";
    return t + "\t}\n}\nEof\n";
}

std::vector<std::string> CubePoints(const std::string& lo, const std::string& hi) {
    std::vector<std::string> p;
    // The bits of i choose the corner: bit 0 picks x, bit 1 y and bit 2 z. With lo "-3" and hi
    // "3", i = 5 is binary 101 and gives "3 -3 3".
    for (int i = 0; i < 8; ++i) {
        p.push_back(((i & 1) ? hi : lo) + " " + ((i & 2) ? hi : lo) + " " + ((i & 4) ? hi : lo));
    }
    return p;
}

// Two triangles for each side, using the corner numbers of CubePoints: 0, 2, 4 and 6 have the low
// x, so the first two triangles close that side. In right-handed axes all twelve run clockwise
// seen from outside. Changing the bit order in CubePoints would break this list.
const std::vector<std::string> kCubeFaces = {
    "3 V(0 2 6)", "3 V(0 6 4)", "3 V(1 7 3)", "3 V(1 5 7)", "3 V(0 5 1)", "3 V(0 4 5)",
    "3 V(2 3 7)", "3 V(2 7 6)", "3 V(0 1 3)", "3 V(0 3 2)", "3 V(4 7 5)", "3 V(4 6 7)"};

struct ModelCase {
    const char* name;
    std::string text;
    // Whether the file gives a body at the place the test puts it. The same text can differ by
    // place: the 1e-20 cube is listed once as accepted and once as refused.
    bool accepted;
};

std::vector<ModelCase> ModelCases() {
    // Corner 7 starts as "3 3 3". Read as zeros it moves to the middle of the cube, which leaves a
    // dented but usable shape, so this case is accepted.
    std::vector<std::string> nanCube = CubePoints("-3", "3");
    nanCube[7] = "nan inf -inf";  // the reader's number rule reads these as 0
    std::vector<std::string> uvFaces = kCubeFaces;
    // The bad numbers go only into the texture coordinates, with the geometry left ordinary, so a
    // failure here points to the UV handling.
    for (std::string& f : uvFaces) f += " M(0) UV(nan inf -inf 1e-45 0 1)";
    std::vector<std::string> degenerate = kCubeFaces;
    degenerate.push_back("3 V(0 0 1)");   // two equal corners
    degenerate.push_back("3 V(0 1 1)");
    degenerate.push_back("3 V(0 0 0)");   // one point
    degenerate.push_back("3 V(0 8 1)");   // 8 lies on the edge 0-1: no area
    std::vector<std::string> degeneratePoints = CubePoints("-3", "3");
    // This is the ninth point, index 8, halfway between corner 0 at "-3 -3 -3" and corner 1 at "3
    // -3 -3". The face "3 V(0 8 1)" needs it, so these points and the degenerate faces must be
    // used together.
    degeneratePoints.push_back("0 -3 -3");
    return {
        {"cube", ObjectText(CubePoints("-3", "3"), kCubeFaces), true},
        {"huge cube", ObjectText(CubePoints("-1e15", "1e15"), kCubeFaces), true},
        {"cube far out", ObjectText(CubePoints("7e18", "7.0000001e18"), kCubeFaces), false},
        {"cube beyond the float range", ObjectText(CubePoints("-1e39", "1e39"), kCubeFaces), false},
        {"tiny cube near the origin", ObjectText(CubePoints("-1e-20", "1e-20"), kCubeFaces), true},
        // Placed 25 above the floor its tetrahedron is lost in the rounding
        // of its position: no weights can be had.
        {"tiny cube", ObjectText(CubePoints("-1e-20", "1e-20"), kCubeFaces), false},
        // Its squared size underflows: the radius reads 0.
        {"cube too small for float squares", ObjectText(CubePoints("-1e-30", "1e-30"), kCubeFaces),
         false},
        {"NaN and infinity in coordinates", ObjectText(nanCube, kCubeFaces), true},
        {"NaN and infinity in texture coordinates",
         ObjectText(CubePoints("-3", "3"), uvFaces), true},
        {"NaN face count and corner", ObjectText(CubePoints("-3", "3"), {"3 V(nan 1 2)"}), true},
        {"degenerate triangles", ObjectText(degeneratePoints, degenerate), true},
        {"sliver triangle alone",
         ObjectText({"0 0 0", "10 0 0", "5 0.000001 0"}, {"3 V(0 1 2)"}), true},
        {"sliver wedge",
         ObjectText({"-8 0 0", "8 0 0", "0 0.00001 0", "0 0 0.00001"},
                    {"3 V(0 1 2)", "3 V(0 3 1)", "3 V(1 3 2)", "3 V(0 2 3)"}),
         true},
        {"flat square", ObjectText({"-4 0 -4", "4 0 -4", "4 0 4", "-4 0 4"},
                                   {"3 V(0 1 2)", "3 V(0 2 3)"}),
         true},
        {"all points on one line", ObjectText({"0 0 0", "1 1 1", "2 2 2", "3 3 3"},
                                              {"3 V(0 1 2)", "3 V(1 2 3)", "3 V(0 2 3)"}),
         true},
    };
}

class HostileModel : public tbtest::WorldTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(HostileModel, IsRejectedAtLoadOrStaysFiniteAmongOtherBodies) {
    const ModelCase& c = GetParam();
    BuildScene();
    // The file is named by a hash of the case name, which avoids spaces and punctuation in the
    // path and keeps the cases from overwriting each other.
    const std::string path =
        tbtest::WriteTempFile(std::string("hostile/") + std::to_string(std::hash<std::string>{}(c.name)) + ".mqo", c.text);
    // Two copies: one dropped onto the resting cube, one onto the first.
    const bool nearOrigin = std::string(c.name).find("near the origin") != std::string::npos;
    // The position decides whether a tiny model survives. Near 25 neighbouring floats are about
    // 2e-6 apart, so corners 1e-20 from the centre all round to the same place, while around 0
    // they stay distinct. The choice hangs on the words "near the origin" in the case name, so
    // renaming that case changes what is tested.
    const double up = nearOrigin ? 0 : 25;
    TB_AddRigitObject(path.c_str(), nearOrigin ? 0 : 1, up, nearOrigin ? 0 : -1, 0, 0, 0);
    // The second copy is turned, so its corners have gone through a rotation as well, and starts
    // at twice the height to fall onto the first. Near the origin both copies start at the same
    // point and overlap fully.
    TB_AddRigitObject(path.c_str(), nearOrigin ? 0 : -1, 2 * up, nearOrigin ? 0 : 2, 30, 45, 60);
    // Three bodies come from BuildScene. Both copies must share one fate, so a count of 4 fails
    // either way.
    EXPECT_EQ(TB_GetRigitNum(), 3 + (c.accepted ? 2 : 0));
    EXPECT_TRUE(StepsStayFinite(1500));
    ExpectWorldUsable();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileModel, ::testing::ValuesIn(ModelCases()),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// ------------------------------------------------------ joint file weights

TEST(HostileJointWeights, SetsThatDoNotSumToOneAreRejected) {
    // Four weights describe a point relative to a tetrahedron's particles, and that works only
    // when they sum to 1. Negative weights are fine: 2 - 1 + 0.5 - 0.5 is 1 and names a point
    // outside. With large weights rounding is allowed for, so 100000 - 100000 + 0.99 passes
    // although it gives 0.99.
    struct Case {
        const char* name;
        tb::TetraWeights weights;
        bool kept;
    };
    const Case cases[] = {
        {"centre", {{0.25f, 0.25f, 0.25f, 0.25f}}, true},
        {"a particle", {{0, 0, 1, 0}}, true},
        {"outside the tetrahedron", {{2, -1, 0.5f, -0.5f}}, true},
        {"large, rounded", {{100000.0f, -100000.0f, 0.99f, 0}}, true},
        {"all zero", {{0, 0, 0, 0}}, false},
        {"summing to 2", {{0.5f, 0.5f, 0.5f, 0.5f}}, false},
        {"small", {{0.1f, 0.1f, 0.1f, 0.1f}}, false},
        {"summing to -1 (fuzzer finding)", {{-0.373f, -0.373f, -0.373f, 0.119f}}, false},
        {"tiny (fuzzer finding)", {{2.2737368e-13f, -8.7e-44f, -8.7e-44f, -8.7e-44f}}, false},
    };
    for (const Case& c : cases) {
        // The record starts zeroed and then gets an ordinary stiffness, length and first weight
        // set, so the weights under test are the only possible reason for a refusal.
        tb::JoyRecord e{};
        e.stiffness = 0.5f;
        e.restLength = 5;
        e.weightsA = {{0.25f, 0.25f, 0.25f, 0.25f}};
        e.weightsB = c.weights;
        // JoyRecordProblem returns null for a usable record, so null must coincide with kept.
        EXPECT_EQ(tb::JoyRecordProblem(e) == nullptr, c.kept) << c.name;
        // After the swap the tested set is on side A and the centre on side B, so a check that
        // looks at only one side fails here.
        std::swap(e.weightsA, e.weightsB);
        EXPECT_EQ(tb::JoyRecordProblem(e) == nullptr, c.kept) << c.name;
    }
}

// ------------------------------------------------------------------ hand

struct HandCase {
    // One set of arguments for TB_SetRigitHand. At least one value in each case is hostile, while
    // the others stay ordinary, except in the case with huge angles throughout.
    const char* name;
    TB_Vec3d origin;
    double yaw, pitch, turn, tilt;
};

using HostileHand = tbtest::WorldTest;

TEST_F(HostileHand, HoldingWithHostileSettingsKeepsTheWorldFiniteAndTheHandUsable) {
    const HandCase cases[] = {
        {"NaN origin", {kNaN, 5, 0}, 0, 0, 3, 2},
        {"infinite origin", {0, kInf, 0}, 0, 0, 3, 2},
        {"far origin", {1e30, 5, 0}, 0, 0, 3, 2},
        {"NaN yaw", {60, 5, 0}, kNaN, 0, 3, 2},
        {"infinite pitch", {60, 5, 0}, 0, -kInf, 3, 2},
        {"huge angles", {60, 5, 0}, 1e30, 1e30, 1e30, 1e30},
        {"NaN turn", {60, 5, 0}, 0, 0, kNaN, 2},
        {"infinite tilt", {60, 5, 0}, 0, 0, 3, kInf},
        {"beyond float", {60, 5, kBeyondFloat}, 0, 0, kBeyondFloat, 2},
    };
    // The ordinary viewpoint, used to pick a cube before the hostile calls and again after them.
    // It must not be mixed up with c.origin.
    const TB_Vec3d origin{60, 5, 0};
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TB_RigitEnd();
        TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 5.1, 0, 0, 0, 0);
        TB_AddRigitObject(Model("cube10.mqo").c_str(), 0, 15.3, 0, 0, 0, 0);
        // Looking along -x at the lower cube; a release step sets the reach.
        for (int mode : {0, 1}) {
            // The call only records what the hand should do, and the following step carries it
            // out, so each mode needs its own step. Mode 0 comes first because the pick with mode
            // 1 needs the reach that the release step sets.
            TB_SetRigitHand(&origin, 0, 0, 0, 0, mode, 0, 0);
            TB_Oparation();
        }
        // Starting at -1 makes an output that was never written fail the check below, since the
        // lower cube has id 0.
        int held = -1;
        double distance = 0;
        TB_GetRigitHand(&held, &distance);
        // Fatal on purpose: without a held cube the hostile calls would have nothing to act on and
        // the case would pass without testing much.
        ASSERT_EQ(held, 0);
        int k = 0;
        EXPECT_TRUE(StepsStayFinite(300, [&] {
            // k varies the input from step to step. Mode 1 comes on each seventh step and mode 2
            // on the others. The last two arguments follow the low bits of k, so k = 1, 2, 3, 4
            // gives (1,0), (0,1), (1,1), (0,0), and each combination meets the hostile values.
            ++k;
            TB_SetRigitHand(&c.origin, c.yaw, c.pitch, c.turn, c.tilt, (k % 7) ? 2 : 1, k & 1,
                            (k >> 1) & 1);
        }));
        // An ordinary release and pick work again.
        for (int mode : {0, 1}) {
            TB_SetRigitHand(&origin, 0, 0, 0, 0, mode, 0, 0);
            TB_Oparation();
        }
        TB_GetRigitHand(&held, &distance);
        // Either cube will do here, because 300 steps of hostile handling may have moved them out
        // of their first order.
        EXPECT_GE(held, 0);
        EXPECT_TRUE(std::isfinite(distance));
        EXPECT_TRUE(WorldIsFinite());
    }
    ExpectWorldUsable();
}

// --------------------------------------------------------------- queries

using HostileQuery = tbtest::WorldTest;

TEST_F(HostileQuery, ViewAndSphereTestsAnswerZeroOrOneAndTouchNothing) {
    BuildScene();
    // Some steps first, so that the queries meet bodies in motion and in contact, with rest
    // counters that may have begun to count.
    for (int s = 0; s < 50; ++s) TB_Oparation();
    std::vector<tb::RigitBody> before;
    // Each push_back copies the whole body, so the snapshot keeps the old particles whatever
    // happens to the live ones.
    for (tb::RigitNode* n = tb::world.head; n; n = n->next) before.push_back(n->body);
    const double values[] = {0, 1e30, -1e30, kBeyondFloat, kNaN, kInf, -kInf};
    for (double v : values) {
        // The hostile value goes into the viewpoint in one call and into the angles or the radius
        // in another, so a good argument can't hide the handling of a bad one. Zero is among the
        // values as well, which covers a zero angle and a sphere without size.
        const TB_Vec3d point{v, 10, v};
        const TB_Vec3d ordinary{0, 10, -100};
        for (int id : {0, 2}) {
            const int a = TB_CheckCulling(id, &point, 90, 0);
            const int b = TB_CheckCulling(id, &ordinary, v, v);
            // Which answer is right for such input is left open. The rule is only that the host
            // gets a plain 0 or 1.
            EXPECT_TRUE(a == 0 || a == 1) << v;
            EXPECT_TRUE(b == 0 || b == 1) << v;
        }
        const int c = TB_CheckBsphere(&point, 5);
        const int d = TB_CheckBsphere(&ordinary, v);
        EXPECT_TRUE(c == 0 || c == 1) << v;
        EXPECT_TRUE(d == 0 || d == 1) << v;
    }
    size_t i = 0;
    // The list and the snapshot are walked side by side and matched by position, which works
    // because nothing is added or removed in between.
    for (tb::RigitNode* n = tb::world.head; n; n = n->next, ++i) {
        // The comparison is bit by bit, so it would notice even a change from 0 to -0, which ==
        // treats as equal. It covers the particles and the rest counter, so a query that nudged a
        // body or reset its rest count would be caught.
        EXPECT_EQ(std::memcmp(n->body.particles, before[i].particles, sizeof n->body.particles), 0);
        EXPECT_EQ(n->body.restFrames, before[i].restFrames);
    }
}

}  // namespace
