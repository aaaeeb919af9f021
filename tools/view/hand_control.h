// The hand on the mouse: which mode each step sends to the library.
// Pressing the left button asks for a pick (mode 1) for one step, then
// holds (mode 2) while the button stays down; with the button up every
// step releases (mode 0). The library's hand has no reach until its
// first release step, so a pick asked for before that waits one step.
#pragma once

namespace view {

constexpr int kHandRelease = 0;
constexpr int kHandPick = 1;
constexpr int kHandHold = 2;

class HandControl {
public:
    void Press();
    void Release();
    // The mode for the coming step; call once per step.
    int NextMode();
    // The library's hand was reset (a fresh world): it has no reach.
    void Forget() { reaches_ = false; }
    bool Down() const { return down_; }

private:
    bool down_ = false;
    bool pickWanted_ = false;
    bool reaches_ = false;  // a release step has set the pick ray's length
};

}  // namespace view
