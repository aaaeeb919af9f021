// The fast loops of the step (candidate pairs from the spatial grid, the
// body update that refreshes one vertex per iteration, the bounded
// triangle rejection) against the straightforward loops: every scene is
// run through both and the whole world state must agree bit for bit after
// every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "math/reference_loops.h"
#include "platform/worker_pool.h"
#include "step/body_groups.h"
#include "step/threaded_pairs.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

#ifdef TUMBREL_HAVE_SCENE_RUNNER
#include "runner.h"
#include "scene.h"
#endif

namespace {

// The world after one step, as raw bits.
struct Snapshot {
    std::vector<uint32_t> words;
    std::vector<std::size_t> bodyStarts;  // where each body's words begin
    std::vector<int> bodyIds;
    std::vector<std::size_t> bodyPoints;  // vertex records and start points
    std::vector<std::size_t> bodyStartPoints;
};

class Recorder {
public:
    void Put(uint32_t w) { out_->words.push_back(w); }
    void Put(int32_t v) { Put(static_cast<uint32_t>(v)); }
    void Put(float f) {
        uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        Put(w);
    }
    void Put(double d) {
        uint64_t w;
        std::memcpy(&w, &d, sizeof w);
        Put(static_cast<uint32_t>(w));
        Put(static_cast<uint32_t>(w >> 32));
    }
    void Put(tb::Vec3f v) {
        Put(v.x);
        Put(v.y);
        Put(v.z);
    }
    void Put(const tb::TetraWeights& w) {
        for (float f : w.w) Put(f);
    }
    void PutBodyRef(const tb::RigitBody* b) { Put(b ? b->id : -1); }

    Snapshot Take(bool withPoly) {
        Snapshot s;
        out_ = &s;
        Put(static_cast<int32_t>(tb::world.bodyCount));
        for (const tb::RigitNode* n = tb::world.head; n; n = n->next) {
            const tb::RigitBody& b = n->body;
            s.bodyStarts.push_back(s.words.size());
            s.bodyIds.push_back(b.id);
            s.bodyPoints.push_back(b.vertices.size());
            s.bodyStartPoints.push_back(b.startPoints.size());
            Put(b.id);
            Put(b.groupId);
            Put(static_cast<int32_t>(b.flag));
            Put(b.restFrames);
            Put(b.mass);
            Put(b.motion);
            for (int k = 0; k < 4; ++k) {
                Put(b.particles[k]);
                Put(b.previous[k]);
                Put(b.velocity[k]);
            }
            Put(b.edgeLength);
            Put(b.axisX);
            Put(b.axisY);
            Put(b.axisZ);
            Put(b.position);
            Put(b.contactPush);
            for (const tb::VertexRecord& v : b.vertices) {
                Put(v.world);
                Put(v.weights);
            }
            for (tb::Vec3f p : b.startPoints) Put(p);
            if (!withPoly) continue;
            // The drawing buffer, straight from the export.
            const TB_DrawVertex* poly = TB_GetRigitPoly(b.id);
            const int corners = 3 * TB_GetRigitTnum(b.id);
            for (int k = 0; k < corners && poly; ++k) {
                uint32_t w[sizeof(TB_DrawVertex) / 4];
                std::memcpy(w, &poly[k], sizeof w);
                for (uint32_t x : w) Put(x);
            }
        }
        s.bodyStarts.push_back(s.words.size());
        s.bodyIds.push_back(-1);
        s.bodyPoints.push_back(0);
        s.bodyStartPoints.push_back(0);
        Put(static_cast<int32_t>(tb::world.joints.size()));
        for (const tb::JointRecord& j : tb::world.joints) {
            PutBodyRef(j.bodyA);
            PutBodyRef(j.bodyB);
            Put(j.kind);
            Put(j.anchorA);
            Put(j.anchorB);
            Put(j.weightsA);
            Put(j.weightsB);
            Put(j.restLength);
            Put(j.stiffness);
            Put(static_cast<int32_t>(j.motor));
        }
        const tb::HandState& h = tb::world.hand;
        PutBodyRef(h.heldBody);
        Put(h.handDistance);
        Put(h.grabLocal);
        for (int k = 0; k < 4; ++k) {
            Put(h.grabOffsets[k]);
            Put(h.carryTargets[k]);
        }
        PutBodyRef(tb::world.playerBody);
        Put(tb::handPoint);
        out_ = nullptr;
        return s;
    }

private:
    Snapshot* out_ = nullptr;
};

// Names the field of a body's snapshot record that holds the given word.
std::string FieldOfWord(std::size_t w, std::size_t points, std::size_t starts) {
    static const char* const head[] = {"id", "groupId", "flag", "restFrames", "mass", "motion"};
    if (w < 6) return head[w];
    if (w < 42) {
        static const char* const kinds[] = {"particles", "previous", "velocity"};
        return std::string(kinds[(w - 6) % 9 / 3]) + "[" + std::to_string((w - 6) / 9) + "]";
    }
    static const char* const frame[] = {"edgeLength", "axisX", "axisY", "axisZ", "position",
                                        "contactPush"};
    if (w < 58) return frame[w == 42 ? 0 : 1 + (w - 43) / 3];
    if (w < 58 + 7 * points) {
        return "vertex " + std::to_string((w - 58) / 7) + ((w - 58) % 7 < 3 ? " world" : " weights");
    }
    if (w < 58 + 7 * points + 3 * starts) {
        return "startPoints[" + std::to_string((w - 58 - 7 * points) / 3) + "]";
    }
    return "drawing buffer";
}

// A scene: run it, calling record() after every step.
using SceneRun = std::function<void(const std::function<void()>& record)>;

uint64_t HashWords(const std::vector<uint32_t>& words) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : words) {
        h ^= w;
        h *= 1099511628211ull;
    }
    return h;
}

// Runs the scene with one kind of loops (the fast ones on `threads`
// threads) and keeps a hash of the state after every step; the full state
// only after step `keepStep` (1-based, 0: none).
std::vector<uint64_t> RunRecorded(const SceneRun& run, bool reference, std::size_t keepStep,
                                  Snapshot* kept, int threads = 1) {
    tb::ResetWorld();
    tb::SetReferenceLoops(reference);
    TBX_SetThreadCount(reference ? 1 : threads);
    std::vector<uint64_t> hashes;
    Recorder recorder;
    run([&] {
        // The drawing buffers follow from the vertex positions; they are
        // compared every eighth step to keep the runs short.
        const bool withPoly = hashes.size() % 8 == 0;
        Snapshot s = recorder.Take(withPoly);
        hashes.push_back(HashWords(s.words));
        if (hashes.size() == keepStep) *kept = std::move(s);
    });
    tb::SetReferenceLoops(false);
    TBX_SetThreadCount(1);
    tb::ResetWorld();
    return hashes;
}

// Both runs must agree after every step; reports the first difference.
void ExpectSameRuns(const SceneRun& run, const std::string& what, int threads = 1) {
    const std::vector<uint64_t> reference = RunRecorded(run, true, 0, nullptr);
    const std::vector<uint64_t> fast = RunRecorded(run, false, 0, nullptr, threads);
    ASSERT_FALSE(reference.empty()) << what << ": no steps were run";
    ASSERT_EQ(reference.size(), fast.size()) << what;
    std::size_t step = 0;
    while (step < reference.size() && reference[step] == fast[step]) ++step;
    if (step == reference.size()) return;
    // Run both again to that step to say where the states part.
    Snapshot a, b;
    RunRecorded(run, true, step + 1, &a);
    RunRecorded(run, false, step + 1, &b, threads);
    std::size_t at = 0;
    while (at < a.words.size() && at < b.words.size() && a.words[at] == b.words[at]) ++at;
    int body = -2;
    std::size_t offset = at, points = 0, starts = 0;
    for (std::size_t k = 0; k + 1 < a.bodyStarts.size(); ++k) {
        if (at >= a.bodyStarts[k] && at < a.bodyStarts[k + 1]) {
            body = a.bodyIds[k];
            offset = at - a.bodyStarts[k];
            points = a.bodyPoints[k];
            starts = a.bodyStartPoints[k];
        }
    }
    if (at >= a.bodyStarts.back()) {
        body = -1;
        offset = at - a.bodyStarts.back();
    }
    if (body == -2) {
        FAIL() << what << ": the fast loops differ after step " << step + 1 << " in the body count";
    } else if (body == -1) {
        FAIL() << what << ": the fast loops differ after step " << step + 1
               << " in the joints, the hand or the player (word " << offset << ")";
    } else {
        FAIL() << what << ": the fast loops differ after step " << step + 1 << " in body " << body
               << ": " << FieldOfWord(offset, points, starts);
    }
}

const char* const kModels[] = {
    "cube2.mqo", "cube10.mqo", "cube20.mqo", "ball.mqo",        "plank.mqo",   "tallbox.mqo",
    "multi.mqo", "inner_chain.mqo", "chain.mqo", "pendulum.mqo", "door.mqo",   "wheel.mqo",
};

std::string ModelPath(const char* name) { return tbtest::SourcePath(std::string("samples/models/") + name); }

// A small portable generator (the standard distributions differ between
// libraries, and both runs must draw the same numbers).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (Next() / 4294967296.0); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    uint64_t state_;
};

std::vector<int> LiveIds() {
    std::vector<int> ids;
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next) ids.push_back(n->body.id);
    return ids;
}

// Yaw and pitch (degrees) of the hand that look from origin towards target.
void AimAngles(const double origin[3], const TB_Vec3d& target, double* yaw, double* pitch) {
    const double dx = target.x - origin[0], dy = target.y - origin[1], dz = target.z - origin[2];
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len == 0) {
        *yaw = 0;
        *pitch = 0;
        return;
    }
    const double rad = 57.29578;
    *pitch = std::asin(dy / len) * rad;
    *yaw = std::atan2(dz, -dx) * rad;
}

// Any sample model but the ball, whose 222 points make the straightforward
// loops slow; the jointed ones bring their joints.
const char* AnyModelButTheBall(Rng& rng) {
    const int k = rng.Below(11);
    return kModels[k < 3 ? k : k + 1];
}

void AddRandomBody(Rng& rng, double spread, bool withBall) {
    // Mostly small boxes so that the pile gets crowded.
    const char* model = rng.Chance(55)   ? kModels[rng.Below(3)]
                        : withBall && rng.Chance(10) ? "ball.mqo"
                                                     : AnyModelButTheBall(rng);
    const double x = rng.Uniform(-spread, spread);
    const double y = rng.Uniform(2, 45);
    const double z = rng.Uniform(-spread, spread);
    TB_AddRigitObject(ModelPath(model).c_str(), x, y, z, rng.Uniform(-180, 180),
                      rng.Uniform(-180, 180), rng.Uniform(-180, 180));
}

// A random world: drops of sample models, then steps interleaved with mass,
// flag, velocity, gravity, player, hand and deletion calls.
void RandomScene(uint64_t seed, const std::function<void()>& record) {
    Rng rng(seed);
    const double spread = rng.Chance(50) ? 12 : 30;
    const bool withBall = seed == 1;
    const int drops = 6 + rng.Below(12);
    for (int k = 0; k < drops; ++k) AddRandomBody(rng, spread, withBall);
    // Far-off and out-of-bounds bodies: beyond a wall, very high.
    if (rng.Chance(40)) {
        TB_AddRigitObject(ModelPath("cube10.mqo").c_str(), 4003, 20, rng.Uniform(-10, 10), 0, 30, 0);
    }
    if (rng.Chance(40)) TB_AddRigitObject(ModelPath("cube2.mqo").c_str(), 5, 3.0e6, 5, 10, 0, 0);

    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    const int events = 8 + rng.Below(6);
    for (int e = 0; e < events; ++e) {
        step(5 + rng.Below(25));
        std::vector<int> ids = LiveIds();
        if (ids.empty()) {
            AddRandomBody(rng, spread, withBall);
            continue;
        }
        const int id = ids[rng.Below(static_cast<int>(ids.size()))];
        switch (rng.Below(10)) {
        case 0: {
            const double masses[] = {0, 0.04, 1, 3, 99, 100, 250};
            TB_SetRigit_m_and_f(id, masses[rng.Below(7)], rng.Uniform(0, 0.3));
            break;
        }
        case 1: {
            const int flags[] = {0, 1, 2, 3, 8, 9, 10, 11};
            TB_SetRigitFlag(id, flags[rng.Below(8)]);
            break;
        }
        case 2: {
            TB_Vec3d d{rng.Uniform(-3, 3), rng.Uniform(-1, 4), rng.Uniform(-3, 3)};
            TB_SetRigitAddSpd(id, &d);
            break;
        }
        case 3:
            TB_SetRigitGraDam(id, rng.Uniform(0, 0.2), rng.Uniform(0.9, 1.0));
            break;
        case 4:
            if (rng.Chance(30)) TB_SetGravitySwitch();
            break;
        case 5:
            TB_SetRigitPlayer(id);
            break;
        case 6: {
            // Pick the body with the hand, drag or carry it about, let go.
            TB_Vec3d pos{}, up{};
            int rest = 0;
            TB_GetRigitStat(id, &pos, &up, &rest);
            double origin[3] = {pos.x + rng.Uniform(-40, 40), pos.y + rng.Uniform(5, 30),
                                pos.z + rng.Uniform(-40, 40)};
            double yaw = 0, pitch = 0;
            AimAngles(origin, pos, &yaw, &pitch);
            TB_Vec3d o{origin[0], origin[1], origin[2]};
            const int signKeep = rng.Below(2);
            const int viewTurn = rng.Below(2);
            TB_SetRigitHand(&o, yaw, pitch, 0, 0, 0, signKeep, viewTurn);
            step(1);
            TB_SetRigitHand(&o, yaw, pitch, 0, 0, 1, signKeep, viewTurn);
            step(1);
            const double turn = rng.Uniform(-3, 3), tilt = rng.Uniform(-3, 3);
            const int moves = 10 + rng.Below(30);
            for (int k = 0; k < moves; ++k) {
                TB_SetRigitHand(&o, yaw + 0.5 * k, pitch + 0.2 * k, turn, tilt, 2, signKeep,
                                viewTurn);
                step(1);
            }
            TB_SetRigitHand(&o, yaw, pitch, 0, 0, 0, signKeep, viewTurn);
            step(1);
            break;
        }
        case 7:
            TB_SetRigitFlag(id, 4 | 11);
            TB_Delete();
            break;
        case 8:
            AddRandomBody(rng, spread, withBall);
            break;
        default:
            step(20);
            break;
        }
    }
    step(40);
}

// A crowded pile of small cubes that falls asleep; a cube dropped on top
// wakes part of it, the hand drags one out.
void SleepingPile(const std::function<void()>& record) {
    const std::string cube = ModelPath("cube2.mqo");
    for (int layer = 0; layer < 3; ++layer) {
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                TB_AddRigitObject(cube.c_str(), 3.0 * col - 4.5 + 0.1 * layer, 3.0 + 3.0 * layer,
                                  3.0 * row - 4.5, 0, 0, 0);
            }
        }
    }
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    step(200);
    TB_AddRigitObject(ModelPath("cube10.mqo").c_str(), 0, 30, 0, 20, 10, 0);
    step(60);
    TB_Vec3d pos{}, up{};
    int rest = 0;
    TB_GetRigitStat(12, &pos, &up, &rest);
    double origin[3] = {pos.x, pos.y + 20, pos.z - 30};
    double yaw = 0, pitch = 0;
    AimAngles(origin, pos, &yaw, &pitch);
    TB_Vec3d o{origin[0], origin[1], origin[2]};
    TB_SetRigitHand(&o, yaw, pitch, 0, 0, 0, 0, 0);
    step(1);
    TB_SetRigitHand(&o, yaw, pitch, 0, 0, 1, 0, 0);
    step(1);
    for (int k = 0; k < 30; ++k) {
        TB_SetRigitHand(&o, yaw + 0.3 * k, pitch + 0.3 * k, 0, 0, 2, 0, 0);
        step(1);
    }
    step(30);
}

// A wide floor of cubes falls asleep, then a crowd of cubes, more than a
// handful, rains onto part of it: sleeping cubes look for awake partners
// among many awake ones while the crowd wakes some and settles.
void CrowdOnSleepingFloor(const std::function<void()>& record) {
    const std::string cube = ModelPath("cube2.mqo");
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            TB_AddRigitObject(cube.c_str(), 2.2 * col - 8, 1.2, 2.2 * row - 8, 0, 0, 0);
        }
    }
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    step(120);
    for (int layer = 0; layer < 2; ++layer) {
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 5; ++col) {
                TB_AddRigitObject(cube.c_str(), 2.6 * col - 9 + 0.3 * layer, 8 + 3.0 * layer,
                                  2.6 * row - 9, 0, 15.0 * layer, 0);
            }
        }
    }
    step(220);
}

// Bodies a hair inside and outside the distance at which their bounding
// spheres touch, drifting without gravity or damping: the pair test sits
// right at its threshold, and every fast body wakes what it reaches.
void SpheresAtTheirLimit(uint64_t seed, const std::function<void()>& record) {
    Rng rng(seed);
    const std::string cube = ModelPath("cube2.mqo");
    const double touching = 2 * std::sqrt(3.0);  // twice the cube's radius
    int id = 0;
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 6; ++col) {
            const double jitter = touching * rng.Uniform(-2e-6, 2e-6);
            TB_AddRigitObject(cube.c_str(), (touching + jitter) * col, 50, (touching + jitter) * row,
                              0, 0, 0);
            TB_SetRigitGraDam(id, 0, 1);
            if (rng.Chance(30)) {
                TB_Vec3d v{rng.Uniform(-0.2, 0.2), rng.Uniform(-0.02, 0.02), rng.Uniform(-0.2, 0.2)};
                TB_SetRigitAddSpd(id, &v);
            }
            ++id;
        }
    }
    for (int k = 0; k < 80; ++k) {
        TB_Oparation();
        record();
    }
}

// Bodies dropped into one another: the contacts push them apart by up to
// a unit per contact, so a body moves far within its own turn.
void Overlapping(uint64_t seed, const std::function<void()>& record) {
    Rng rng(seed);
    const int count = 24 + rng.Below(16);
    for (int k = 0; k < count; ++k) {
        const char* model = rng.Chance(85) ? "cube2.mqo" : AnyModelButTheBall(rng);
        TB_AddRigitObject(ModelPath(model).c_str(), rng.Uniform(-2.5, 2.5), rng.Uniform(2, 6),
                          rng.Uniform(-2.5, 2.5), rng.Uniform(-180, 180), rng.Uniform(-180, 180),
                          rng.Uniform(-180, 180));
        if (rng.Chance(20)) TB_SetRigit_m_and_f(k, rng.Chance(50) ? 0 : 100, 0.05);
    }
    for (int k = 0; k < 60; ++k) {
        TB_Oparation();
        record();
    }
}

// Fast bodies listed before a pile that sleeps: they glide above it, then
// dive in. An asleep cube woken in its own turn by a diver must go on to
// its asleep neighbours later in the list.
void DiversIntoSleepingPile(uint64_t seed, const std::function<void()>& record) {
    Rng rng(seed);
    const int divers = 2 + rng.Below(3);
    for (int k = 0; k < divers; ++k) {
        TB_AddRigitObject(ModelPath(rng.Chance(50) ? "cube2.mqo" : "plank.mqo").c_str(),
                          rng.Uniform(-4, 3), 30 + 4 * k, rng.Uniform(-16, -10), 0, rng.Uniform(0, 90),
                          0);
        TB_SetRigitGraDam(k, 0, 1);
        TB_Vec3d glide{rng.Uniform(-0.1, 0.1), 0, rng.Uniform(0.1, 0.15)};
        TB_SetRigitAddSpd(k, &glide);
    }
    const std::string cube = ModelPath("cube2.mqo");
    for (int layer = 0; layer < 2; ++layer) {
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                TB_AddRigitObject(cube.c_str(), 2.2 * col - 4, 1.2 + 2.2 * layer, 2.2 * row - 4, 0,
                                  rng.Uniform(-3, 3), 0);
            }
        }
    }
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    step(110);
    for (int k = 0; k < divers; ++k) {
        TB_SetRigitGraDam(k, 0.1, 0.97);
        TB_Vec3d dive{rng.Uniform(-1, 1), -rng.Uniform(1, 3), rng.Uniform(-1, 1)};
        TB_SetRigitAddSpd(k, &dive);
    }
    step(70);
}

// Cube corners as model text, centred on c.
std::string CubeObject(const char* name, double cx, double cy, double cz) {
    std::string text = std::string("Object \"") + name + "\" {\n\tvertex 8 {\n";
    for (int k = 0; k < 8; ++k) {
        text += "\t\t" + std::to_string(cx + ((k & 1) ? 1 : -1)) + " " +
                std::to_string(cy + ((k & 2) ? 1 : -1)) + " " + std::to_string(cz + ((k & 4) ? -1 : 1)) +
                "\n";
    }
    text += "\t}\n\tface 12 {\n";
    const int faces[12][3] = {{0, 6, 2}, {0, 4, 6}, {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4},
                              {2, 7, 3}, {2, 6, 7}, {0, 3, 1}, {0, 2, 3}, {4, 5, 7}, {4, 7, 6}};
    for (const auto& f : faces) {
        text += "\t\t3 V(" + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
                std::to_string(f[2]) + ")\n";
    }
    return text + "\t}\n}\n";
}

// Two cubes of one group that overlap and fall asleep, ignoring each other,
// and a third member of the group between them in the list that glides in
// fast. Then the first cube is allowed to touch its own group: the glider
// wakes it in its own turn, and from then on it must meet the asleep cube
// it overlaps in that same turn.
void WokenInItsOwnTurn(double overlap, const std::function<void()>& record) {
    const std::string model = tbtest::WriteTempFile(
        "equivalence/three.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n" +
                                     CubeObject("a", 0, 0, 0) + CubeObject("glider", -25, 0.5, 0) +
                                     CubeObject("c", 2 - overlap, 0, 0));
    TB_AddRigitObject(model.c_str(), 0, 1.1, 0, 0, 0, 0);
    const int a = 0, glider = 1;
    for (int id = 0; id < 3; ++id) TB_SetRigitFlag(id, 10);  // no contacts within the group
    TB_SetRigitGraDam(glider, 0, 1);
    TB_Vec3d v{0.4, 0, 0};
    TB_SetRigitAddSpd(glider, &v);
    for (int k = 0; k < 130; ++k) {
        if (k == 50) TB_SetRigitFlag(a, 11);
        TB_Oparation();
        record();
    }
}

// A light cube is thrown a long way into a heavy one in a single step and
// pushed back out within its own turn, further than the grid lets a body
// move before its query is redone, to within reach of a floating cube that
// was out of reach when the query was made (or, with a shorter throw, by
// less than that, to a cube that was only within the query's allowance).
// Being fast, it wakes that cube; the cube, of the same group and not
// touching its own group, does not look back.
void ThrownBack(uint64_t seed, bool far, const std::function<void()>& record) {
    Rng rng(seed);
    const double y = 20;
    TB_AddRigitObject(ModelPath("cube10.mqo").c_str(), 0, y, 0, 0, 0, 0);
    const std::string model = tbtest::WriteTempFile(
        "equivalence/two.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n" +
                                   CubeObject("thrown", -7.2, 0, 0) +
                                   CubeObject("floating", -rng.Uniform(far ? 9.25 : 9.2, 9.45), 0, 0));
    TB_AddRigitObject(model.c_str(), 0, y, 0, 0, 0, 0);
    const int heavy = 0, thrown = 1, floating = 2;
    TB_SetRigit_m_and_f(heavy, 98, 0.05);
    TB_SetRigit_m_and_f(thrown, 0.04, 0.05);
    TB_SetRigitFlag(floating, 10);
    TB_SetRigitGraDam(heavy, 0, 1);
    TB_SetRigitGraDam(thrown, 0, 0.1);
    TB_SetRigitGraDam(floating, 0, 1);
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    step(5);  // the floating cube counts quiet steps
    // Moves the cube by the jump at once and by a tenth of it in its next
    // integration, which also makes it fast.
    TB_Vec3d jump{far ? rng.Uniform(1.6, 1.9) : rng.Uniform(1.3, 1.45), 0, 0};
    TB_SetRigitAddSpd(thrown, &jump);
    step(3);
}

// A heavy cube thrown into a light one pushes it, in the heavy cube's
// turn, further than the grid's allowance towards a resting cube that
// comes later in the list. The light cube drifts, so when the resting
// cube's turn comes it is woken by the light one where that is now. The
// light cube does not touch its own group, so its own turn, later still,
// does not wake the resting cube.
void PushedAway(uint64_t seed, const std::function<void()>& record) {
    Rng rng(seed);
    const double y = 20;
    TB_AddRigitObject(ModelPath("cube2.mqo").c_str(), -7.2, y, 0, 0, 0, 0);
    const double light = -rng.Uniform(4.0, 4.3);
    const std::string model = tbtest::WriteTempFile(
        "equivalence/pushed.mqo", "Metasequoia Document\nFormat Text Ver 1.0\n" +
                                      CubeObject("resting", light + rng.Uniform(3.95, 4.6), 0, 0) +
                                      CubeObject("light", light, 0, 0));
    TB_AddRigitObject(model.c_str(), 0, y, 0, 0, 0, 0);
    const int heavy = 0, resting = 1, pushed = 2;
    TB_SetRigit_m_and_f(heavy, 98, 0.05);
    TB_SetRigit_m_and_f(pushed, 0.04, 0.05);
    TB_SetRigitFlag(pushed, 10);
    TB_SetRigitGraDam(heavy, 0, 0.1);
    TB_SetRigitGraDam(resting, 0, 1);
    TB_SetRigitGraDam(pushed, 0, 1);
    TB_Vec3d drift{0, 0, 0.08};
    TB_SetRigitAddSpd(pushed, &drift);
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    step(5);
    TB_Vec3d jump{rng.Uniform(1.65, 1.75), 0, 0};
    TB_SetRigitAddSpd(heavy, &jump);
    step(3);
}

// A game level in miniature: heaps of cubes far apart (each a group of the
// threaded step), a jointed chain, a player, a cube thrown from one heap
// into the next (its group must merge with the other's), a cube carried by
// the hand across the level, deletions and the gravity switch.
void Level(uint64_t seed, const std::function<void()>& record) {
    Rng rng(seed);
    const std::string cube = ModelPath("cube10.mqo");
    for (int hx = 0; hx < 4; ++hx) {
        for (int hz = 0; hz < 3; ++hz) {
            const double x = 45.0 * hx - 70, z = 45.0 * hz - 45;
            for (int k = 0; k < 5; ++k) {
                TB_AddRigitObject(cube.c_str(), x + rng.Uniform(-3, 3), 6 + 11.0 * k,
                                  z + rng.Uniform(-3, 3), rng.Uniform(-20, 20), rng.Uniform(-90, 90),
                                  0);
            }
        }
    }
    TB_AddRigitObject(ModelPath("chain.mqo").c_str(), 0, 60, 90, 0, 0, 0);
    TB_AddRigitObject(ModelPath("tallbox.mqo").c_str(), -110, 20, 0, 0, 0, 0);
    const int player = TB_GetRigitNum() - 1;
    TB_SetRigitPlayer(player);
    // A cradle of three cubes in a row, the third just out of the second's
    // reach: when the first strikes the second, the second is pushed into
    // the third's group within the step, so the groups must run again.
    const int striker = TB_GetRigitNum();
    for (double x : {-30.0, 0.0, 18.6}) TB_AddRigitObject(cube.c_str(), x, 5.2, 150, 0, 0, 0);
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TB_Oparation();
            record();
        }
    };
    step(40);
    // Thrown sideways into the neighbouring heap.
    TB_Vec3d throwSpeed{rng.Uniform(2.5, 3.5), 0.5, rng.Uniform(-0.2, 0.2)};
    TB_SetRigitAddSpd(2, &throwSpeed);
    TB_Vec3d kick{-1.5, 0.2, 0};
    TB_SetRigitAddSpd(17, &kick);
    TB_Vec3d strike{8, 0, 0};
    TB_SetRigitAddSpd(striker, &strike);
    step(40);
    // Thrown so fast that it reaches the next heap within one step, before
    // the groups could be joined.
    TB_Vec3d fast{32, 1, 0};
    TB_SetRigitAddSpd(20, &fast);
    step(10);
    // The hand picks a cube of the first heap and carries it over the others.
    TB_Vec3d pos{}, up{};
    int rest = 0;
    TB_GetRigitStat(4, &pos, &up, &rest);
    double origin[3] = {pos.x, pos.y + 30, pos.z - 60};
    double yaw = 0, pitch = 0;
    AimAngles(origin, pos, &yaw, &pitch);
    TB_Vec3d o{origin[0], origin[1], origin[2]};
    TB_SetRigitHand(&o, yaw, pitch, 0, 0, 0, 0, 0);
    step(1);
    TB_SetRigitHand(&o, yaw, pitch, 0, 0, 1, 0, 0);
    step(1);
    for (int k = 0; k < 60; ++k) {
        o.x += 2.5;
        TB_SetRigitHand(&o, yaw, pitch, 0, 0, 2, 0, 0);
        step(1);
    }
    TB_SetRigitHand(&o, yaw, pitch, 0, 0, 0, 0, 0);
    TB_Vec3d push{0.8, 0, 0.3};
    TB_SetRigitAddSpd(player, &push);
    step(30);
    TB_SetRigitFlag(7, 11 | 4);
    TB_SetRigitFlag(30, 11 | 4);
    TB_Delete();
    step(20);
    TB_SetGravitySwitch();
    step(15);
    TB_SetGravitySwitch();
    step(40);
}

TEST(Equivalence, PairTestsAtTheirLimits) {
    for (double overlap : {0.5, 1.0, 1.5}) {
        ExpectSameRuns([overlap](const std::function<void()>& r) { WokenInItsOwnTurn(overlap, r); },
                       "woken in its own turn, overlap " + std::to_string(overlap));
    }
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        for (bool far : {true, false}) {
            ExpectSameRuns([seed, far](const std::function<void()>& r) { ThrownBack(seed, far, r); },
                           std::string(far ? "thrown far back " : "thrown back ") +
                               std::to_string(seed));
        }
        ExpectSameRuns([seed](const std::function<void()>& r) { PushedAway(seed, r); },
                       "pushed away " + std::to_string(seed));
    }
    for (uint64_t seed = 1; seed <= 2; ++seed) {
        ExpectSameRuns([seed](const std::function<void()>& r) { SpheresAtTheirLimit(seed, r); },
                       "spheres at their limit " + std::to_string(seed));
        ExpectSameRuns([seed](const std::function<void()>& r) { Overlapping(seed, r); },
                       "overlapping drop " + std::to_string(seed));
        ExpectSameRuns([seed](const std::function<void()>& r) { DiversIntoSleepingPile(seed, r); },
                       "divers " + std::to_string(seed));
    }
}

// An immovable cube that the host moves (a platform), with the cubes on
// it kept awake: one lands on it, it is set a little aside and turned, then
// under the other cube, and the cubes must meet it where it is now, never
// where its corners were before.
void PlatformMovedByTheHost(const std::function<void()>& record) {
    const std::string cube = ModelPath("cube20.mqo");
    const std::string small = ModelPath("cube10.mqo");
    TB_AddRigitObject(cube.c_str(), 0, 10.05, 0, 0, 0, 0);
    TB_SetRigit_m_and_f(0, 100.0, 0.05);
    TB_AddRigitObject(small.c_str(), 2, 40, 1, 0, 20, 0);
    TB_AddRigitObject(small.c_str(), 45, 40, 0, 0, 0, 0);
    auto step = [&](int n) {
        for (int k = 0; k < n; ++k) {
            TBX_WakeRigit(1);
            TBX_WakeRigit(2);
            TB_Oparation();
            record();
        }
    };
    step(60);
    const double aside[3] = {6, 10.05, 0}, turned[3] = {0, 30, 0};
    TBX_SetRigitPose(0, aside, turned);
    step(40);
    const double under[3] = {42, 10.05, 0}, flat[3] = {0, 0, 0};
    TBX_SetRigitPose(0, under, flat);
    step(40);
}

TEST(Equivalence, PlatformMovedByTheHost) { ExpectSameRuns(PlatformMovedByTheHost, "platform moved by the host"); }

TEST(Equivalence, RandomScenes) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        ExpectSameRuns([seed](const std::function<void()>& record) { RandomScene(seed, record); },
                       "random scene " + std::to_string(seed));
    }
}

TEST(Equivalence, SleepingPileWokenAndDragged) {
    ExpectSameRuns(SleepingPile, "sleeping pile");
}

TEST(Equivalence, CrowdOnSleepingFloor) {
    ExpectSameRuns(CrowdOnSleepingFloor, "crowd on a sleeping floor");
}

#ifdef TUMBREL_HAVE_SCENE_RUNNER
TEST(Equivalence, SampleScenes) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(tbtest::SourcePath("samples/scenes"))) {
        if (entry.path().extension() == ".scene") files.push_back(entry.path().string());
    }
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        sim::Scene scene;
        sim::ParseError error;
        ASSERT_TRUE(sim::LoadScene(file, scene, error)) << error.Message();
        ExpectSameRuns(
            [&scene](const std::function<void()>& record) {
                sim::Runner runner(scene);
                sim::RunHooks hooks;
                hooks.afterStep = [&record](long long) { record(); };
                sim::RunResult result;
                runner.Run(hooks, result);
            },
            file);
    }
}
#endif

// The threaded step against the plain loops on one thread: every thread
// count gives the same bits after every step.
constexpr int kThreadCounts[] = {2, 3, 4, 8, 16};

TEST(ThreadedEquivalence, Level) {
    tb::ResetThreadedStepCounts();
    for (int threads : kThreadCounts) {
        for (uint64_t seed = 1; seed <= 2; ++seed) {
            ExpectSameRuns([seed](const std::function<void()>& r) { Level(seed, r); },
                           "level " + std::to_string(seed) + ", " + std::to_string(threads) +
                               " threads",
                           threads);
        }
    }
    const tb::ThreadedStepCounts& counts = tb::GetThreadedStepCounts();
    EXPECT_GT(counts.threadedSteps, 0u);
    EXPECT_GT(counts.groups, 2 * counts.threadedSteps);
}

// Without margins every moving body leaves its margin at once: the check
// after the fact must find the groups that met (the cradle, the throws, the
// carried cube) and run them again, and whatever it lets stand must still
// be exact.
TEST(ThreadedEquivalence, LevelWithoutMargins) {
    tb::SetMarginScaleForTesting(0);
    tb::ResetThreadedStepCounts();
    for (int threads : {2, 4, 16}) {
        ExpectSameRuns([](const std::function<void()>& r) { Level(1, r); },
                       "level without margins, " + std::to_string(threads) + " threads", threads);
    }
    tb::SetMarginScaleForTesting(1);
    const tb::ThreadedStepCounts& counts = tb::GetThreadedStepCounts();
    EXPECT_GT(counts.threadedSteps, 0u);
    EXPECT_GT(counts.reruns, 0u);
    EXPECT_LT(counts.reruns, counts.threadedSteps);
}

// Groups are kept from step to step while they hold. A row of three
// cubes and three lone cubes on the floor are kept awake (a group each,
// barely moving, so the groups hold; no group holds most of the bodies,
// so the steps run in groups); between steps the host changes what the
// kept groups did not see: a far sleeping cube is placed against the
// row without waking (the whole row must join its part), another is
// woken, a body is deleted and one added, a joint ties two groups. Each
// must be noticed, or the step would leave out a turn or a pair.
void KeptGroups(const std::function<void()>& record) {
    const std::string cube = ModelPath("cube10.mqo");
    for (int k = 0; k < 3; ++k) TB_AddRigitObject(cube.c_str(), -100 + 10.5 * k, 5.05, 0, 0, 0, 0);
    TB_AddRigitObject(cube.c_str(), 100, 5.05, 0, 0, 0, 0);
    TB_AddRigitObject(cube.c_str(), 100, 5.05, -150, 0, 0, 0);
    TB_AddRigitObject(cube.c_str(), -100, 5.05, -150, 0, 0, 0);
    const int kept[] = {0, 1, 2, 3, 4, 5};
    const int placed = 6, woken = 7;
    TB_AddRigitObject(cube.c_str(), 300, 5.05, 0, 0, 0, 0);
    TB_AddRigitObject(cube.c_str(), -300, 5.05, 0, 0, 0, 0);
    for (int k = 0; k < 3; ++k) TB_AddRigitObject(cube.c_str(), 0, 5.05 + 10.5 * k, 200, 0, 0, 0);
    auto step = [&](int n) {
        for (int s = 0; s < n; ++s) {
            for (int id : kept) TBX_WakeRigit(id);
            TB_Oparation();
            record();
        }
    };
    step(60);
    TB_Vec3d p{}, up{};
    int rest = 0;
    TB_GetRigitStat(kept[1], &p, &up, &rest);
    const double against[3] = {p.x, p.y, p.z + 9.0}, angles[3] = {0, 0, 0};
    TBX_SetRigitPose(placed, against, angles);
    step(10);
    TBX_WakeRigit(woken);
    step(10);
    TB_SetRigitFlag(10, 11 | 4);
    TB_Delete();
    TB_AddRigitObject(cube.c_str(), 0, 5.05, 260, 0, 0, 0);
    step(10);
    // A state load puts new bodies in the list (as many, in the same
    // order) while the groups hold: none of the old ones may be read.
    std::vector<unsigned char> saved(static_cast<std::size_t>(TBX_SaveState(nullptr, 0)));
    ASSERT_EQ(TBX_SaveState(saved.data(), static_cast<int>(saved.size())), static_cast<int>(saved.size()));
    step(5);
    ASSERT_EQ(TBX_LoadState(saved.data(), static_cast<int>(saved.size())), 0);
    step(10);
    TB_GetRigitStat(kept[3], &p, &up, &rest);
    const double a[3] = {p.x, p.y + 5, p.z}, b[3] = {p.x + 20, p.y + 5, p.z};
    TBX_AddJoint(TBX_JOINT_ROPE, kept[3], a, woken, b, 10.0, 1.0, 0);
    step(20);
}

TEST(ThreadedEquivalence, GroupsKeptWhileTheyHold) {
    tb::ResetThreadedStepCounts();
    for (int threads : {2, 4}) {
        ExpectSameRuns(KeptGroups, "kept groups, " + std::to_string(threads) + " threads", threads);
    }
    const tb::ThreadedStepCounts& counts = tb::GetThreadedStepCounts();
    EXPECT_GT(counts.reusedGroupings, counts.threadedSteps / 2);
    EXPECT_GT(counts.partialGroupings, 0u);
}

// One heap of twelve cubes, kept awake: one group holding every body, so
// the turns run on one thread and the world is grouped again only now and
// then, beside those turns. Then the host carries half of the heap far
// away, and later puts one cube of it back against the first half: the
// grouping beside the turns must find the two heaps, the steps after it
// must run them in groups, and the cube put back must not be missed by
// groups read before it moved.
void HeapThatSplits(const std::function<void()>& record) {
    const std::string cube = ModelPath("cube10.mqo");
    for (int column = 0; column < 3; ++column) {
        for (int k = 0; k < 4; ++k) TB_AddRigitObject(cube.c_str(), 10.5 * column, 5.05 + 10.5 * k, 0, 0, 0, 0);
    }
    auto step = [&](int n) {
        for (int s = 0; s < n; ++s) {
            for (int id = 0; id < 12; ++id) TBX_WakeRigit(id);
            TB_Oparation();
            record();
        }
    };
    step(40);
    const double angles[3] = {0, 0, 0};
    for (int id = 6; id < 12; ++id) {
        const double far[3] = {300.0 + 10.5 * (id % 2), 5.05 + 10.5 * ((id - 6) / 2), 0};
        TBX_SetRigitPose(id, far, angles);
    }
    step(40);
    TB_Vec3d p{}, up{};
    int rest = 0;
    TB_GetRigitStat(0, &p, &up, &rest);
    const double against[3] = {p.x - 10.2, p.y, p.z};
    TBX_SetRigitPose(11, against, angles);
    step(30);
}

TEST(ThreadedEquivalence, HeapThatSplits) {
    tb::ResetThreadedStepCounts();
    for (int threads : {2, 8}) {
        ExpectSameRuns(HeapThatSplits, "heap that splits, " + std::to_string(threads) + " threads", threads);
    }
    const tb::ThreadedStepCounts& counts = tb::GetThreadedStepCounts();
    EXPECT_GT(counts.groupingsBesideTurns, 0u);
    // The two heaps, once found (within 16 steps of the split), run in
    // groups on both thread counts.
    EXPECT_GT(counts.threadedSteps, 2u * 40u);
}

TEST(ThreadedEquivalence, RandomScenes) {
    for (int threads : kThreadCounts) {
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            ExpectSameRuns([seed](const std::function<void()>& r) { RandomScene(seed, r); },
                           "random scene " + std::to_string(seed) + ", " +
                               std::to_string(threads) + " threads",
                           threads);
        }
    }
}

TEST(ThreadedEquivalence, CrowdsAndPiles) {
    for (int threads : {2, 8}) {
        ExpectSameRuns(CrowdOnSleepingFloor, "crowd, " + std::to_string(threads) + " threads",
                       threads);
        ExpectSameRuns(SleepingPile, "sleeping pile, " + std::to_string(threads) + " threads",
                       threads);
        for (uint64_t seed = 1; seed <= 2; ++seed) {
            ExpectSameRuns([seed](const std::function<void()>& r) { DiversIntoSleepingPile(seed, r); },
                           "divers " + std::to_string(seed) + ", " + std::to_string(threads) +
                               " threads",
                           threads);
        }
    }
}

#ifdef TUMBREL_HAVE_SCENE_RUNNER
TEST(ThreadedEquivalence, SampleScenes) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(tbtest::SourcePath("samples/scenes"))) {
        if (entry.path().extension() != ".scene") continue;
        sim::Scene scene;
        sim::ParseError error;
        ASSERT_TRUE(sim::LoadScene(entry.path().string(), scene, error)) << error.Message();
        for (int threads : kThreadCounts) {
            ExpectSameRuns(
                [&scene](const std::function<void()>& record) {
                    sim::Runner runner(scene);
                    sim::RunHooks hooks;
                    hooks.afterStep = [&record](long long) { record(); };
                    sim::RunResult result;
                    runner.Run(hooks, result);
                },
                entry.path().string() + ", " + std::to_string(threads) + " threads", threads);
        }
    }
}
#endif

// Clearing the world ends the step's worker threads; the next threaded
// step starts them again.
TEST(ThreadedStep, ClearingEndsTheWorkers) {
    tb::ResetWorld();
    TBX_SetThreadCount(4);
    EXPECT_EQ(TBX_GetThreadCount(), 4);
    Level(3, [] {});
    EXPECT_GT(tb::RunningWorkers(), 0);
    TB_Clear();
    EXPECT_EQ(tb::RunningWorkers(), 0);
    Level(3, [] {});
    EXPECT_GT(tb::RunningWorkers(), 0);
    TB_RigitEnd();
    EXPECT_EQ(tb::RunningWorkers(), 0);
    TBX_SetThreadCount(1);
    tb::ResetWorld();
}

TEST(ThreadedStep, CountIsClamped) {
    struct Case {
        int asked;
        int expected;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {64, 64}, {65, 64}, {1000, 64}, {-1, 1}, {INT32_MIN, 1}};
    for (const Case& c : cases) {
        TBX_SetThreadCount(c.asked);
        EXPECT_EQ(TBX_GetThreadCount(), c.expected) << c.asked;
    }
    TBX_SetThreadCount(0);
    EXPECT_EQ(TBX_GetThreadCount(), std::min(tb::HardwareThreads(), 64));
    TBX_SetThreadCount(1);
}

}  // namespace
