// The scenes in Tumbrel, through the exported functions as a host drives them.
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pile.h"
#include "tumbrel/tumbrel.h"

namespace pile {

namespace {

constexpr int kSleepFrames = 30;

void Build(const std::vector<Point>& centres, const std::string& cubeModel) {
    TB_Clear();
    for (const Point& p : centres) TB_AddRigitObject(cubeModel.c_str(), p.x, p.y, p.z, 0, 0, 0);
}

// Every body in the world.
Tally Count(bool* allAsleep) {
    Tally t;
    bool all = true;
    const int n = TB_GetRigitNum();
    for (int id = 0; id < n; ++id) {
        TB_Vec3d pos{}, up{};
        int rest = 0;
        TB_GetRigitStat(id, &pos, &up, &rest);
        t.Add(pos.x, pos.y, pos.z, rest > kSleepFrames);
        if (rest <= kSleepFrames) all = false;
    }
    if (allAsleep) *allAsleep = all;
    return t;
}

// FNV-1a over the bits of every body's position, up axis, rest counter
// and drawn triangles: equal hashes mean the same run.
unsigned long long StateHash() {
    unsigned long long h = 1469598103934665603ull;
    auto add = [&h](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    const int n = TB_GetRigitNum();
    for (int id = 0; id < n; ++id) {
        TB_Vec3d pos{}, up{};
        int rest = 0;
        TB_GetRigitStat(id, &pos, &up, &rest);
        add(&pos, sizeof pos);
        add(&up, sizeof up);
        add(&rest, sizeof rest);
        const TB_DrawVertex* poly = TB_GetRigitPoly(id);
        const int corners = 3 * TB_GetRigitTnum(id);
        for (int c = 0; poly && c < corners; ++c) add(&poly[c].x, 6 * sizeof(float));
    }
    return h;
}

RunResult NotLoaded(const std::string& model) {
    RunResult r;
    r.why = "the model did not load: " + model;
    TB_Clear();
    return r;
}

}  // namespace

RunResult RunTumbrel(const std::string& scene, int n, double side, int steps,
                     const std::string& cubeModel) {
    Build(SceneCentres(scene, n, side), cubeModel);
    if (TB_GetRigitNum() != n) return NotLoaded(cubeModel);
    RunResult r;
    TimeEachStep(steps, r, [] { TB_Oparation(); });
    Count(nullptr).Finish(r);
    r.stateHash = StateHash();
    TB_Clear();
    return r;
}

RunResult RunTumbrelAsleep(int n, double side, int steps, int maxSteps, const std::string& cubeModel) {
    Build(PileCentres(n, side), cubeModel);
    RunResult r;
    if (TB_GetRigitNum() != n) return NotLoaded(cubeModel);
    bool asleep = false;
    int done = 0;
    while (done < maxSteps) {
        TB_Oparation();
        ++done;
        if (done % 50 == 0) {
            Count(&asleep);
            if (asleep) break;
        }
    }
    if (!asleep) {
        r.why = "the pile was not asleep after " + std::to_string(maxSteps) + " steps";
        TB_Clear();
        return r;
    }
    TimeEachStep(steps, r, [] { TB_Oparation(); });
    Count(nullptr).Finish(r);
    r.stateHash = StateHash();
    TB_Clear();
    return r;
}

// The play scene: sites 45 apart on a grid around the hand, the
// eight sites next to the hand left free; each site holds a stack of four
// cubes of side 20, five planks (40 x 4 x 10), three balls (radius 10,
// 440 triangles) or a chain of four links hanging from a pin, in turn,
// until n bodies are placed. A cube of side 20 lies at (-90, 10.1, 0): the
// hand at (0, 70, 0) picks it, lifts it and carries it round in a circle
// of radius about 100 through the sites, one turn every 600 steps.
RunResult RunTumbrelPlay(int n, int steps, const std::string& modelDir) {
    TB_Clear();
    const std::string cube = modelDir + "/cube20.mqo";
    const std::string plank = modelDir + "/plank.mqo";
    const std::string ball = modelDir + "/ball.mqo";
    const std::string chain = modelDir + "/chain.mqo";
    TB_AddRigitObject(cube.c_str(), -90, 10.1, 0, 0, 0, 0);
    if (TB_GetRigitNum() != 1) return NotLoaded(cube);
    // Sites nearest the hand first, so any n fills rings round it.
    std::vector<std::pair<int, int>> sites;
    for (int gz = -6; gz <= 6; ++gz) {
        for (int gx = -6; gx <= 6; ++gx) {
            if (std::abs(gx) <= 1 && std::abs(gz) <= 1) continue;
            if (gx == -2 && gz == 0) continue;  // the carried cube's site
            sites.push_back({gx, gz});
        }
    }
    std::stable_sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) {
        return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    int kind = 0;
    for (const auto& [gx, gz] : sites) {
        if (TB_GetRigitNum() >= n) break;
        const double x = 45.0 * gx, z = 45.0 * gz;
        switch (kind++ % 4) {
            case 0:
                for (int i = 0; i < 4 && TB_GetRigitNum() < n; ++i)
                    TB_AddRigitObject(cube.c_str(), x, 10.1 + 20.5 * i, z, 0, 0, 0);
                break;
            case 1:
                for (int i = 0; i < 5 && TB_GetRigitNum() < n; ++i)
                    TB_AddRigitObject(plank.c_str(), x, 2.1 + 4.5 * i, z, 0, 90.0 * (i % 2), 0);
                break;
            case 2:
                for (int i = 0; i < 3 && TB_GetRigitNum() < n; ++i)
                    TB_AddRigitObject(ball.c_str(), x, 10.1 + 21.0 * i, z, 0, 0, 0);
                break;
            default:
                if (TB_GetRigitNum() + 4 <= n) TB_AddRigitObject(chain.c_str(), x, 0, z, 0, 0, 0);
                break;
        }
    }
    RunResult r;
    if (TB_GetRigitNum() < n) {
        r.why = "the play grid holds fewer than " + std::to_string(n) + " bodies";
        TB_Clear();
        return r;
    }
    const TB_Vec3d hand{0, 70, 0};
    const double pickPitch = -std::atan2(60.0, 90.0) * 57.29577951308232;
    int step = 0;
    TimeEachStep(steps, r, [&] {
        // Step 0 sets the reach, step 1 picks, then hold and carry: the
        // pitch rises to -20 degrees over 60 steps while the yaw turns.
        int mode = step == 0 ? 0 : step == 1 ? 1 : 2;
        double yaw = step < 2 ? 0 : 360.0 * (step - 2) / 600.0;
        double pitch = pickPitch;
        if (step >= 2) pitch += (-20.0 - pickPitch) * std::fmin(1.0, (step - 2) / 60.0);
        TB_SetRigitHand(&hand, yaw, pitch, 0, 0, mode, 1, 0);
        TB_Oparation();
        ++step;
    });
    int held = -1;
    double distance = 0;
    TB_GetRigitHand(&held, &distance);
    Count(nullptr).Finish(r);
    r.stateHash = StateHash();
    if (held != 0) r.note = "the hand did not hold the cube at the end";
    TB_Clear();
    return r;
}

}  // namespace pile
