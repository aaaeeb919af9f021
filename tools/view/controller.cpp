/*
 * Turns each input event into a camera move, a remembered key or button, or a direct call into the
 * library. Handle updates that state and reports whether the event touches the simulated world;
 * BeforeStep then reads the held keys, cursor and camera and sends the hand and the player's push
 * for one step. Jump and single-step requests wait in flags until they are consumed, so a short
 * tap between two steps is not lost. Picking and dropping use the same ray, from the eye through
 * the cursor.
 */
#include "controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world_query.h"

namespace view {

namespace {

// Bits of a body's flag. gl_view.cpp tests the same values as plain 4 and 8, so both places have
// to change together.
constexpr int kDeleteBit = 4;
constexpr int kCarryBit = 8;

int Index(Button b) { return static_cast<int>(b); }

}  // namespace

Controller::Controller(std::vector<std::string> dropModels) : dropModels_(std::move(dropModels)) {}

// A jump requested before the reset must not push the player of the new world. The saved state is
// kept, so it can still be loaded afterwards.
void Controller::ForgetWorld() {
    hand_.Forget();
    jumpWanted_ = false;
}

int Controller::Hovered() const {
    return BodyUnderRay(camera.Eye(), camera.Ray(cursorX, cursorY)).id;
}

// Reading clears the request, so several presses before one call give a single step.
bool Controller::TakeSingleStep() {
    bool wanted = stepWanted_;
    stepWanted_ = false;
    return wanted;
}

bool Controller::Handle(const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::Cursor: {
        // The move has to be measured before the stored cursor is overwritten.
        double dx = e.x - cursorX, dy = e.y - cursorY;
        cursorX = e.x;
        cursorY = e.y;
        // Panning wins when both apply: with middle and right held, the camera pans and does not
        // orbit.
        bool pan = buttons_[Index(Button::Middle)] ||
                   (buttons_[Index(Button::Right)] && Held(Key::Shift));
        if (pan) camera.Pan(dx, dy);
        else if (buttons_[Index(Button::Right)]) camera.Orbit(dx, dy);
        return false;
    }
    case InputEvent::Kind::Press:
        buttons_[Index(e.button)] = true;
        if (e.button != Button::Left) return false;
        hand_.Press();
        return true;
    case InputEvent::Kind::Release:
        buttons_[Index(e.button)] = false;
        if (e.button != Button::Left) return false;
        hand_.Release();
        return true;
    case InputEvent::Kind::Wheel:
        camera.Zoom(e.wheel);
        return false;
    case InputEvent::Kind::KeyDown:
        // Without this, holding a toggle such as pause would flip it at every repeat.
        if (Held(e.key)) return false;  // key repeat
        keys_[static_cast<int>(e.key)] = true;
        return KeyDown(e.key);
    case InputEvent::Kind::KeyUp:
        keys_[static_cast<int>(e.key)] = false;
        return false;
    }
    return false;
}

bool Controller::KeyDown(Key key) {
    switch (key) {
    // Nothing happens here: BeforeStep reads these keys from keys_ at each step for as long as
    // they are held.
    case Key::TurnLeft:
    case Key::TurnRight:
    case Key::TiltAway:
    case Key::TiltToward:
    case Key::Forward:
    case Key::Back:
    case Key::Left:
    case Key::Right:
        return true;
    case Key::Jump:
        jumpWanted_ = true;
        return true;
    case Key::TurnAxis:
        turnAboutView = !turnAboutView;
        return true;
    case Key::CarryDrag: {
        // The held body, or else the one under the cursor.
        int held = -1;
        double distance = 0;
        TB_GetRigitHand(&held, &distance);
        ToggleFlagBit(held >= 0 ? held : Hovered(), kCarryBit);
        return true;
    }
    case Key::Player: {
        int id = Hovered();
        // Choosing the player again would enlarge its tetrahedron again;
        // pointing at nothing gives up the player.
        if (id != PlayerId() || id < 0) TB_SetRigitPlayer(id);
        return true;
    }
    case Key::Pause:
        paused = !paused;
        return false;
    case Key::Step:
        // Ignored while running, so no request is left over for a later pause.
        if (paused) stepWanted_ = true;
        return false;
    case Key::Reset:
        resetRequested = true;
        return false;
    case Key::Gravity:
        TB_SetGravitySwitch();
        return false;
    case Key::Delete:
        DeleteUnderCursor();
        return true;
    case Key::Mark:
        ToggleFlagBit(Hovered(), kDeleteBit);
        return true;
    case Key::Drop:
        DropBody();
        return true;
    case Key::NextModel:
        if (!dropModels_.empty()) dropIndex = (dropIndex + 1) % static_cast<int>(dropModels_.size());
        return false;
    case Key::SaveState: {
        // The whole world: the scene can be watched again from here.
        const int size = TBX_SaveState(nullptr, 0);
        // The first call passes no buffer and only asks for the size.
        if (size <= 0) return false;
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        // Only a complete write replaces savedState_; a failed save keeps the earlier one.
        if (TBX_SaveState(bytes.data(), size) == size) savedState_ = std::move(bytes);
        return false;
    }
    case Key::LoadState:
        if (savedState_.empty()) return false;
        return TBX_LoadState(savedState_.data(), static_cast<int>(savedState_.size())) == TBX_OK;
    case Key::Help:
        showHelp = !showHelp;
        return false;
    case Key::FrameAll:
        FrameAll();
        return false;
    case Key::Quit:
        quitRequested = true;
        return false;
    case Key::Shift:
    case Key::None:
        return false;
    }
    return false;
}

void Controller::ToggleFlagBit(int id, int bit) {
    if (id < 0) return;
    // XOR flips one bit and keeps the rest: flag 1 with bit 8 becomes 9, then 1 again.
    TB_SetRigitFlag(id, BodyFlag(id) ^ bit);
}

void Controller::DeleteUnderCursor() {
    // The body under the cursor goes with the ones marked before.
    int id = Hovered();
    // OR, not a toggle: a body already marked would otherwise lose its mark and survive.
    if (id >= 0) TB_SetRigitFlag(id, BodyFlag(id) | kDeleteBit);
    TB_Delete();
}

void Controller::DropBody() {
    if (dropModels_.empty()) return;
    V3 eye = camera.Eye();
    V3 ray = camera.Ray(cursorX, cursorY);
    RayHit hit = BodyUnderRay(eye, ray);
    V3 at;
    // The drop point is the body hit, else the floor, else the camera's target.
    if (hit.id >= 0) at = hit.point;
    else if (!FloorUnderRay(eye, ray, at)) at = camera.target;
    const std::string& path = dropModels_[static_cast<size_t>(dropIndex)];
    // Each drop lands turned a little differently.
    double turn = std::fmod(37.0 * dropCount_, 360.0);
    // Turns run 0, 37, 74 degrees and so on; the eleventh drop wraps from 370 to 10.
    ++dropCount_;
    TB_AddRigitObject(path.c_str(), at.x, std::max(at.y, 0.1) + kDropHeight, at.z, 0.0, turn, 0.0);
}

void Controller::FrameAll() {
    std::vector<int> ids = LiveIds();
    // With no bodies the inverted start limits below would reach the camera.
    if (ids.empty()) return;
    V3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    for (int id : ids) {
        TB_Vec3d p{}, up{};
        int rest = 0;
        TB_GetRigitStat(id, &p, &up, &rest);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    V3 centre = (low + high) * 0.5;
    // The box holds reported positions, not vertices, so 20 is added for the bodies' own size. A
    // single body gives a zero diagonal and is framed with radius 20.
    camera.Frame(centre, Length(high - low) * 0.5 + 20.0);
}

void Controller::BeforeStep() {
    V3 ray = camera.Ray(cursorX, cursorY);
    double yaw = 0, pitch = 0;
    AnglesOfDirection(ray, yaw, pitch);
    V3 o = camera.HandOrigin(ray);
    TB_Vec3d origin{o.x, o.y, o.z};
    // Opposite keys cancel: left alone gives +2 degrees, right alone -2, both 0.
    double turn = ((Held(Key::TurnLeft) ? 1 : 0) - (Held(Key::TurnRight) ? 1 : 0)) * kTurnPerStep;
    double tilt = ((Held(Key::TiltAway) ? 1 : 0) - (Held(Key::TiltToward) ? 1 : 0)) * kTurnPerStep;
    // The sign switch is on: the turn keys act with the signs given here
    // every step, instead of the library flipping them each carry step.
    TB_SetRigitHand(&origin, LibraryDegrees(yaw), LibraryDegrees(pitch), turn, tilt,
                    hand_.NextMode(), 1, turnAboutView ? 1 : 0);

    int player = PlayerId();
    // Dropping the jump here keeps it from firing when a player is chosen later.
    if (player < 0) {
        jumpWanted_ = false;
        return;
    }
    V3 forward = camera.Forward();
    // Flattened and normalized again, so looking up or down does not weaken the push.
    forward.y = 0;
    forward = Normalized(forward);
    V3 right = camera.Right();
    double ahead = (Held(Key::Forward) ? 1 : 0) - (Held(Key::Back) ? 1 : 0);
    double side = (Held(Key::Right) ? 1 : 0) - (Held(Key::Left) ? 1 : 0);
    // Normalizing first makes a diagonal push 0.04 long too, not 0.057. The jump is added
    // afterwards and keeps its full 2.0.
    V3 push = Normalized(forward * ahead + right * side) * kPlayerPush;
    if (jumpWanted_) push.y += kPlayerJump;
    jumpWanted_ = false;
    if (Dot(push, push) > 0) {
        TB_Vec3d delta{push.x, push.y, push.z};
        TB_SetRigitAddSpd(player, &delta);
    }
}

}  // namespace view
