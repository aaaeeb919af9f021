// Replays from a saved state: every sample scene and randomised scenes
// (hand, player, joints, deletions, gravity switch) are run once plainly;
// then again with a detour at step k: save, run to m, load, run to m
// again (every step's hash must agree), load once more and let the scene
// go on, which must then match the plain run step for step. The load
// empties the pair grid and the next step rebuilds it, so these runs also
// show that the grid's contents never change a result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/state_support.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

#ifdef TUMBREL_HAVE_SCENE_RUNNER
#include "runner.h"
#include "scene.h"
#endif

namespace {

using tbtest::StateHash;

// A scene: runs it, calling afterStep(stepsDone) after every step.
using SceneRun = std::function<void(const std::function<void(long long)>& afterStep)>;

std::vector<uint64_t> PlainRun(const SceneRun& run) {
    tb::ResetWorld();
    std::vector<uint64_t> hashes;
    run([&](long long) { hashes.push_back(StateHash()); });
    return hashes;
}

// The detour at step k, `length` steps long; the replay runs the step on
// `replayThreads` threads (the results are the same for every count).
void ExpectReplays(const SceneRun& run, long long k, int length, const std::string& what,
                   int replayThreads = 1) {
    const std::vector<uint64_t> plain = PlainRun(run);
    ASSERT_GE(static_cast<long long>(plain.size()), k) << what;
    tb::ResetWorld();
    std::vector<uint64_t> hashes;
    bool detoured = false;
    run([&](long long done) {
        hashes.push_back(StateHash());
        if (done != k) return;
        detoured = true;
        const std::vector<uint8_t> saved = tbtest::SaveState();
        const uint64_t atK = StateHash();
        ASSERT_EQ(plain[static_cast<size_t>(k - 1)], atK) << what;
        std::vector<uint64_t> first, second;
        for (int i = 0; i < length; ++i) {
            TB_Oparation();
            first.push_back(StateHash());
        }
        ASSERT_EQ(TBX_OK, tbtest::LoadState(saved)) << what;
        ASSERT_EQ(atK, StateHash()) << what;
        TBX_SetThreadCount(replayThreads);
        for (int i = 0; i < length; ++i) {
            TB_Oparation();
            second.push_back(StateHash());
            ASSERT_EQ(first[static_cast<size_t>(i)], second.back())
                << what << ": replay from step " << k << " parts at step " << k + i + 1;
        }
        TBX_SetThreadCount(1);
        ASSERT_EQ(TBX_OK, tbtest::LoadState(saved)) << what;
        ASSERT_EQ(atK, StateHash()) << what;
    });
    ASSERT_TRUE(detoured) << what;
    ASSERT_EQ(plain.size(), hashes.size()) << what;
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(plain[i], hashes[i]) << what << ": after the detour at " << k << ", step " << i + 1;
    }
    tb::ResetWorld();
}

std::string Model(const char* name) { return tbtest::SourcePath(std::string("samples/models/") + name); }

// The same numbers on every target.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<uint32_t>(s_ >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (Next() % 100000) / 100000.0; }

private:
    uint64_t s_;
};

const char* const kModels[] = {"cube10.mqo", "cube20.mqo", "ball.mqo",    "plank.mqo",
                               "multi.mqo",  "chain.mqo",  "pendulum.mqo", "door.mqo",
                               "wheel.mqo",  "inner_chain.mqo", "tallbox.mqo", "cube2.mqo"};

std::vector<int> LiveIds() {
    std::vector<int> ids;
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next) ids.push_back(n->body.id);
    return ids;
}

void RandomScene(uint64_t seed, const std::function<void(long long)>& afterStep) {
    Rng rng(seed);
    long long done = 0;
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            TB_Oparation();
            afterStep(++done);
        }
    };
    auto drop = [&] {
        const char* model = kModels[rng.Below(12)];
        TB_AddRigitObject(Model(model).c_str(), rng.Uniform(-25, 25), rng.Uniform(5, 40),
                          rng.Uniform(-25, 25), rng.Uniform(-90, 90), rng.Uniform(-90, 90), 0);
    };
    for (int i = 0; i < 8; ++i) drop();
    for (int e = 0; e < 12; ++e) {
        step(4 + rng.Below(12));
        const std::vector<int> ids = LiveIds();
        if (ids.empty()) {
            drop();
            continue;
        }
        const int id = ids[static_cast<size_t>(rng.Below(static_cast<int>(ids.size())))];
        switch (rng.Below(8)) {
        case 0: TB_SetRigitPlayer(id); break;
        case 1: TB_SetGravitySwitch(); break;
        case 2:
            TB_SetRigitFlag(id, 4 | 11);
            TB_Delete();
            break;
        case 3: {
            TB_Vec3d d{rng.Uniform(-2, 2), rng.Uniform(0, 3), rng.Uniform(-2, 2)};
            TB_SetRigitAddSpd(id, &d);
            break;
        }
        case 4: TB_SetRigit_m_and_f(id, rng.Below(4) == 0 ? 100 : rng.Uniform(0.2, 4), 0.1); break;
        case 5: drop(); break;
        default: {
            // Aim at the body from above and pick, then hold while the
            // scene goes on (the detour may fall while it is held).
            TB_Vec3d pos{}, up{};
            int rest = 0;
            TB_GetRigitStat(id, &pos, &up, &rest);
            TB_Vec3d origin{pos.x, pos.y + 60, pos.z};
            TB_SetRigitFlag(id, rng.Below(2) ? 11 : 3);
            TB_SetRigitHand(&origin, 0, -89.9, 1, 0.5, 0, rng.Below(2), rng.Below(2));
            step(1);
            TB_SetRigitHand(&origin, 0, -89.9, 1, 0.5, 1, 1, 1);
            step(1);
            TB_SetRigitHand(&origin, 10, -80, 1, 0.5, 2, 1, 1);
            break;
        }
        }
    }
    step(30);
}

TEST(StateReplay, RandomScenes) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const SceneRun run = [seed](const std::function<void(long long)>& after) {
            RandomScene(seed, after);
        };
        const long long steps = static_cast<long long>(PlainRun(run).size());
        for (long long k : {steps / 3, 2 * steps / 3}) {
            ExpectReplays(run, k, 60, "random scene " + std::to_string(seed), seed % 3 == 0 ? 4 : 1);
        }
    }
}

#ifdef TUMBREL_HAVE_SCENE_RUNNER
TEST(StateReplay, SampleScenes) {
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
        const SceneRun run = [&scene](const std::function<void(long long)>& after) {
            sim::Runner runner(scene);
            sim::RunHooks hooks;
            hooks.afterStep = after;
            sim::RunResult result;
            runner.Run(hooks, result);
        };
        const long long steps = scene.TotalSteps();
        for (long long k : {1LL, steps / 2}) ExpectReplays(run, k, 90, file);
    }
}
#endif

}  // namespace
