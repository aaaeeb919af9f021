// The viewer's controls: turns input events into camera moves and calls
// of the library (the hand, the player, gravity, deleting and dropping
// bodies), as a game host would.
#pragma once

#include <string>
#include <vector>

#include "camera.h"
#include "hand_control.h"
#include "input.h"

namespace view {

// Per step, in degrees: how fast the keys turn and tilt a carried body.
constexpr double kTurnPerStep = 2.0;
// Per step: the velocity the arrow keys add to the player, and a jump.
constexpr double kPlayerPush = 0.04;
constexpr double kPlayerJump = 2.0;
// Dropped bodies start this far above the point under the cursor.
constexpr double kDropHeight = 30.0;

class Controller {
public:
    // dropModels: model files that the drop key adds, in turn.
    explicit Controller(std::vector<std::string> dropModels = {});

    // Applies one event. True when it changed or will change the world's
    // bodies, hand or player (a scene being played gives way to the user).
    bool Handle(const InputEvent& event);
    // Sends the hand and the player's push for the coming step.
    void BeforeStep();
    // The world was reset: the library's hand lost its reach.
    void ForgetWorld();

    // The body under the cursor (-1 for none), seen from the eye.
    int Hovered() const;
    // True once per request of a single step.
    bool TakeSingleStep();

    OrbitCamera camera;
    double cursorX = kScreenWidth / 2, cursorY = kScreenHeight / 2;
    bool paused = false;
    bool resetRequested = false;
    bool quitRequested = false;
    bool showHelp = false;
    bool turnAboutView = false;  // turn a carried body about the view direction
    int dropIndex = 0;
    const std::vector<std::string>& DropModels() const { return dropModels_; }
    const HandControl& Hand() const { return hand_; }
    // True once the save key has kept a state (TBX_SaveState).
    bool HasSavedState() const { return !savedState_.empty(); }

    // The camera looks at every body.
    void FrameAll();

private:
    bool KeyDown(Key key);
    void ToggleFlagBit(int id, int bit);
    void DeleteUnderCursor();
    void DropBody();

    std::vector<std::string> dropModels_;
    HandControl hand_;
    bool keys_[static_cast<int>(Key::Quit) + 1] = {};
    bool buttons_[3] = {};
    bool stepWanted_ = false;
    bool jumpWanted_ = false;
    int dropCount_ = 0;
    std::vector<unsigned char> savedState_;

    bool Held(Key k) const { return keys_[static_cast<int>(k)]; }
};

}  // namespace view
