// The viewer's input, independent of the window system: the window turns
// its events into these, and a script file replays them by frame number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace view {

// Keys the viewer reacts to.
enum class Key {
    None,
    TurnLeft, TurnRight,     // q e: turn a carried body (its near side left, right)
    TiltAway, TiltToward,    // z x: tilt a carried body's top away, toward
    TurnAxis,                // v: turn about the vertical or the view direction
    CarryDrag,               // c: carry or drag the held body
    Player,                  // p: the body under the cursor becomes the player
    Forward, Back, Left, Right, Jump,  // arrows, j: move the player
    Pause,                   // space
    Step,                    // n: one step while paused
    Reset,                   // r
    Gravity,                 // g
    Delete,                  // delete: delete the body under the cursor and the marked ones
    Mark,                    // m: mark the body under the cursor for deletion
    Drop,                    // b: drop a body at the cursor
    NextModel,               // tab: the next model to drop
    SaveState,               // k: keep the world's state
    LoadState,               // l: go back to the kept state (instant replay)
    Help,                    // h
    FrameAll,                // f: look at every body
    Shift,                   // pan with the right button
    Quit,                    // escape
};

// Script names of the keys, for example "q", "space", "up". Empty for None.
std::string KeyName(Key key);
Key KeyFromName(std::string_view name);

enum class Button { Left, Middle, Right };

struct InputEvent {
    enum class Kind { Cursor, Press, Release, KeyDown, KeyUp, Wheel };
    long long frame = 0;
    Kind kind = Kind::Cursor;
    double x = 0, y = 0;  // Cursor: point of the 640 x 480 screen
    Button button = Button::Left;
    Key key = Key::None;
    double wheel = 0;     // Wheel: steps, positive away from the user

    bool operator==(const InputEvent& o) const;
};

// One line of a script: "FRAME cursor X Y", "FRAME press|release
// left|middle|right", "FRAME down|up KEY", "FRAME key KEY" (down and up in
// the same frame), "FRAME wheel STEPS". `#` starts a comment. Frames must
// not decrease from line to line.
bool ParseInputScript(std::string_view text, const std::string& file,
                      std::vector<InputEvent>& events, std::string& error);
bool LoadInputScript(const std::string& path, std::vector<InputEvent>& events,
                     std::string& error);

// The script line of one event (without the newline).
std::string FormatInputEvent(const InputEvent& event);

}  // namespace view
