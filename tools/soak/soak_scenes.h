// The soak's two worlds and the random host that drives them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

// Adds the demo scene's bodies and applies its settings (player, masses,
// gravity and damping, flags) as its script does; its steps, hand moves
// and checks are left out, the random host takes their place.
bool SetUpDemo(const std::string& sceneFile, std::string& error);

// Every model file of the folder, in name order.
std::vector<std::string> ModelFiles(const std::string& folder);

// About twenty bodies from random models at random places and turns,
// some of them immovable, one of them the player.
void SetUpRandom(const std::vector<std::string>& models, std::mt19937& rng);

// Host input of the kind a game sends: the hand picks a random body,
// drags or carries it about and lets it go; the player is pushed about
// and now and then another body becomes the player; bodies get small
// kicks and ordinary settings; gravity is switched now and then. With
// churn, bodies are also deleted and new models added, and now and then
// the whole world is cleared and built again.
class RandomHost {
public:
    RandomHost(std::mt19937& rng, const std::vector<std::string>& models, bool churn);
    void BeforeStep();

    int64_t picks = 0;      // pick steps aimed at a body
    int64_t holds = 0;      // steps in which the hand held a body
    int64_t deletions = 0;  // bodies deleted
    int64_t additions = 0;  // model files added after the start
    int64_t clears = 0;

private:
    void NewGesture();
    int RandomBodyId();
    double Uniform(double lo, double hi);
    bool Chance(double p);

    std::mt19937& rng_;
    const std::vector<std::string>& models_;
    bool churn_;
    int gestureSteps_ = 0;
    int phase_ = 0;  // 0 release, 1 pick, 2 hold
    double origin_[3] = {0, 0, 0};
    double yaw_ = 0, pitch_ = 0, turn_ = 0, tilt_ = 0;
    int holdMode_ = 2, signKeep_ = 0, viewTurn_ = 0;
};

}  // namespace soak
