// The scenes in Tumbrel, through the exported functions as a host drives them.
#include <cmath>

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
    TB_Clear();
    return r;
}

// The play scene: sites 45 apart on a 9 x 9 grid around the hand, the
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
    int kind = 0;
    for (int gz = -4; gz <= 4 && TB_GetRigitNum() < n; ++gz) {
        for (int gx = -4; gx <= 4 && TB_GetRigitNum() < n; ++gx) {
            if (std::abs(gx) <= 1 && std::abs(gz) <= 1) continue;
            if (gx == -2 && gz == 0) continue;  // the carried cube's site
            const double x = 45.0 * gx, z = 45.0 * gz;
            const int before = TB_GetRigitNum();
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
            if (TB_GetRigitNum() == before && kind % 4 != 0) return NotLoaded(modelDir + " (a sample model)");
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
    if (held != 0) r.note = "the hand did not hold the cube at the end";
    TB_Clear();
    return r;
}

}  // namespace pile
