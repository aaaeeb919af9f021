/*
 * Builds the worlds for a soak run and feeds them random input. SetUpDemo replays the set-up
 * commands of a scene file, while SetUpRandom fills a world from a list of model files.
 * RandomHost::BeforeStep then runs once ahead of each simulation step, moving the hand through
 * release, pick and hold and mixing in rarer events. Random draws come from one generator shared
 * with the caller, so adding, removing or reordering a draw changes everything that follows for
 * the same seed.
 */
#include "soak_scenes.h"

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <map>

#include "scene.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace soak {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBuiltFlag = 11;

std::vector<int> LiveIds() {
    std::vector<int> ids(static_cast<size_t>(TBX_GetRigitIds(nullptr, 0)));
    if (!ids.empty()) TBX_GetRigitIds(ids.data(), static_cast<int>(ids.size()));
    return ids;
}

// The first id of the bodies the last add appended: they are the last
// `added` entries of the list.
int FirstOfLast(int added) {
    // With 7 bodies listed and 3 just added, the result is ids[4]. It must be called before
    // anything else changes the list; -1 means that nothing was added.
    const std::vector<int> ids = LiveIds();
    return added > 0 ? ids[ids.size() - static_cast<size_t>(added)] : -1;
}

}  // namespace

// Stops with error filled when the scene cannot be parsed or a model adds no body; bodies added
// before that stay in the world.
bool SetUpDemo(const std::string& sceneFile, std::string& error) {
    sim::Scene scene;
    sim::ParseError parseError;
    if (!sim::LoadScene(sceneFile, scene, parseError)) {
        error = parseError.Message();
        return false;
    }
    // The demo deletes nothing, so a name's bodies keep the ids they got.
    std::map<std::string, int> firstIds;
    // A literal id passes through unchanged. A named body is the model's first id plus its index,
    // so with a first id of 3, `name.2` is 5; a name not yet added gives -1. This relies on one
    // model's bodies having consecutive ids.
    auto idOf = [&](const sim::BodyRef& ref) {
        if (ref.name.empty()) return ref.id;
        auto it = firstIds.find(ref.name);
        return it == firstIds.end() ? -1 : it->second + ref.index;
    };
    for (const sim::Command& c : scene.commands) {
        const double* v = c.values;
        switch (c.kind) {
        case sim::CommandKind::Model: {
            const std::string path = sim::ResolvePath(scene, c.path);
            int first = -1;
            int added = 0;
            TBX_AddRigitObjectEx(path.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], &first, &added);
            if (added == 0) {
                error = sceneFile + ":" + std::to_string(c.line) + ": model " + path + " added no body";
                return false;
            }
            if (!c.name.empty()) firstIds[c.name] = first;
            break;
        }
        case sim::CommandKind::Player: TB_SetRigitPlayer(idOf(c.body)); break;
        case sim::CommandKind::Mass: TB_SetRigit_m_and_f(idOf(c.body), v[0], v[1]); break;
        case sim::CommandKind::GravityDamping: TB_SetRigitGraDam(idOf(c.body), v[0], v[1]); break;
        case sim::CommandKind::Flag: TB_SetRigitFlag(idOf(c.body), c.integer); break;
        default: break;
        }
    }
    return true;
}

// A folder that cannot be opened gives an empty list, the same as one without models.
std::vector<std::string> ModelFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mqo") == 0) {
                files.push_back(folder + "/" + name);
            }
        }
        closedir(dir);
    }
    // readdir promises no order, and models are picked by index, so sorting lets a seed choose the
    // same files again.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// Needs a non-empty list, since models.size() - 1 would wrap round; both callers test for that
// first.
void AddRandomModel(const std::vector<std::string>& models, std::mt19937& rng) {
    std::uniform_real_distribution<double> place(-150, 150);
    std::uniform_real_distribution<double> height(10, 120);
    std::uniform_real_distribution<double> angle(0, 360);
    const std::string& path = models[std::uniform_int_distribution<size_t>(0, models.size() - 1)(rng)];
    const int before = TB_GetRigitNum();
    TB_AddRigitObject(path.c_str(), place(rng), height(rng), place(rng), angle(rng), angle(rng),
                      angle(rng));
    const int first = FirstOfLast(TB_GetRigitNum() - before);
    // One body in eight is made immovable.
    if (TB_GetRigitNum() > 0 && std::uniform_int_distribution<int>(0, 7)(rng) == 0) {
        TB_SetRigit_m_and_f(first, 100, 0.05);
    }
}

}  // namespace

// Adds 16 files, each of which may bring several bodies. The player is drawn as a number below the
// body count and used directly as an id, so ids are taken to run from 0; the callers run
// TB_RigitEnd or TB_Clear just before.
void SetUpRandom(const std::vector<std::string>& models, std::mt19937& rng) {
    if (models.empty()) return;
    for (int i = 0; i < 16; ++i) AddRandomModel(models, rng);
    TB_SetRigitPlayer(std::uniform_int_distribution<int>(0, TB_GetRigitNum() - 1)(rng));
}

// Keeps references to the generator and the list, so both must outlive the host.
RandomHost::RandomHost(std::mt19937& rng, const std::vector<std::string>& models, bool churn)
    : rng_(rng), models_(models), churn_(churn) {}

double RandomHost::Uniform(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng_);
}

bool RandomHost::Chance(double p) { return Uniform(0, 1) < p; }

int RandomHost::RandomBodyId() {
    const std::vector<int> ids = LiveIds();
    if (ids.empty()) return -1;
    return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(rng_)];
}

// Aims the hand at a random body from a random place around it.
void RandomHost::NewGesture() {
    const int id = RandomBodyId();
    TB_Vec3d target{0, 10, 0};
    TB_Vec3d up;
    int rest = 0;
    if (id >= 0) TB_GetRigitStat(id, &target, &up, &rest);
    const double around = Uniform(0, 2 * kPi);
    const double reach = Uniform(30, 120);
    origin_[0] = target.x + reach * std::cos(around);
    origin_[1] = std::max(2.0, target.y + Uniform(-5, 40));
    origin_[2] = target.z + reach * std::sin(around);
    // The hand stands at least 30 away horizontally, so length cannot be zero. With around 0,
    // reach 40 and the hand 30 above the target, the difference is (-40, -30, 0) and length 50,
    // giving pitch asin(-0.6), about -37 degrees, and yaw 0.
    const double dx = target.x - origin_[0], dy = target.y - origin_[1], dz = target.z - origin_[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The hand looks along (-cos yaw cos pitch, sin pitch, sin yaw cos pitch).
    pitch_ = std::asin(dy / length) * 180 / kPi;
    yaw_ = std::atan2(dz, -dx) * 180 / kPi;
    turn_ = Chance(0.5) ? 0 : Uniform(-3, 3);
    tilt_ = Chance(0.5) ? 0 : Uniform(-3, 3);
    // One gesture in three holds with mode -1, the others with mode 2.
    holdMode_ = std::uniform_int_distribution<int>(0, 2)(rng_) == 0 ? -1 : 2;
    signKeep_ = Chance(0.5);
    viewTurn_ = Chance(0.5);
    // Drag by the picked point or carry as a whole.
    if (id >= 0 && Chance(0.3)) TB_SetRigitFlag(id, kBuiltFlag & ~8);
    phase_ = 0;
    // The count includes the release and pick steps, so the holding phase lasts 28 to 298 steps.
    gestureSteps_ = std::uniform_int_distribution<int>(30, 300)(rng_);
}

void RandomHost::BeforeStep() {
    if (gestureSteps_ <= 0) NewGesture();
    --gestureSteps_;
    int mode = holdMode_;
    if (phase_ == 0) {
        mode = 0;  // release: sets the reach of the next pick
        phase_ = 1;
    } else if (phase_ == 1) {
        mode = 1;
        phase_ = 2;
        // Counts attempts, whether or not the hand catches something.
        ++picks;
    } else {
        // While holding, the aim drifts by up to half a degree a step, which drags the held body
        // about; origin, turn and tilt stay fixed for the gesture.
        yaw_ += Uniform(-0.5, 0.5);
        pitch_ = std::clamp(pitch_ + Uniform(-0.5, 0.5), -60.0, 60.0);
    }
    const TB_Vec3d origin{origin_[0], origin_[1], origin_[2]};
    TB_SetRigitHand(&origin, yaw_, pitch_, turn_, tilt_, mode, signKeep_, viewTurn_);
    int held = -1;
    double distance = 0;
    TB_GetRigitHand(&held, &distance);
    // Read after the hand call but before the simulation step, which the caller runs once this
    // method returns.
    holds += held >= 0;

    if (const int player = TBX_GetRigitPlayer(); player >= 0 && Chance(0.05)) {
        const TB_Vec3d push{Uniform(-0.8, 0.8), Uniform(0, 0.3), Uniform(-0.8, 0.8)};
        TB_SetRigitAddSpd(player, &push);
    }
    if (Chance(1.0 / 3000)) TB_SetRigitPlayer(RandomBodyId());
    if (Chance(0.01)) {
        const TB_Vec3d kick{Uniform(-1, 1), Uniform(-0.5, 1), Uniform(-1, 1)};
        TB_SetRigitAddSpd(RandomBodyId(), &kick);
    }
    if (Chance(0.002)) {
        const int id = RandomBodyId();
        double mass = 0;
        TBX_GetRigitMass(id, &mass, nullptr);
        // Leaves immovable bodies alone: AddRandomModel gives those mass 100, and a new mass of
        // 0.2 to 5 would set them loose.
        if (id >= 0 && mass <= 99) {
            TB_SetRigit_m_and_f(id, Uniform(0.2, 5), Uniform(0, 1));
            TB_SetRigitGraDam(id, Uniform(0.05, 0.2), Uniform(0.9, 1));
        }
    }
    if (Chance(1.0 / 4000)) TB_SetGravitySwitch();
    // Without churn the method ends here, so no draws are spent on the events below.
    if (!churn_ || models_.empty()) return;
    if (Chance(1.0 / 1500)) {
        const int id = RandomBodyId();
        if (id >= 0) {
            // Marks the body by adding bit 4 to its present flags, then lets TB_Delete act on the
            // mark. The count is taken on both sides so that deletions records what really went.
            TB_SetRigitFlag(id, TBX_GetRigitFlag(id) | 4);
            const int before = TB_GetRigitNum();
            TB_Delete();
            deletions += before - TB_GetRigitNum();
        }
        AddRandomModel(models_, rng_);
        ++additions;
    }
    // About 2.5 times in 100000 steps. The gesture is not restarted, so the hand keeps its old aim
    // until gestureSteps_ runs out.
    if (Chance(1.0 / 40000)) {
        TB_Clear();
        ++clears;
        SetUpRandom(models_, rng_);
    }
}

}  // namespace soak
