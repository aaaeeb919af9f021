// A scene: a plain-text script of calls to the library, one command a
// line. Parsing only; nothing here touches the library, so the parser can
// be fuzzed and tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A body named in a scene line: a literal id, or the index-th body added by
// the model line that was given `as name`.
struct BodyRef {
    int id = -1;       // literal id, or -1 when named
    std::string name;  // empty for a literal id
    int index = 0;     // 0 for `name`, k for `name.k`

    std::string Text() const;
};

struct Camera {
    double x = 0, y = 60, z = -200;
    double yaw = 90;   // horizontal angle, degrees: 90 looks along +z, 0 along -x
    double pitch = 0;  // vertical angle, degrees: positive looks up
};

// Every argument of TB_SetRigitHand.
struct HandSettings {
    double origin[3] = {0, 0, 0};
    double yaw = 0, pitch = 0, turn = 0, tilt = 0;
    int mode = 0, signKeep = 0, viewTurn = 0;
};

enum class CommandKind {
    Model,          // path, position, angles, name
    Step,           // count
    Mass,           // body, values[0] mass, values[1] friction
    GravityDamping, // body, values[0] gravity, values[1] damping
    Flag,           // body, integer
    Velocity,       // body, values[0..2]
    GravitySwitch,
    Player,         // body
    Hand,           // hand
    Sweep,          // hand (angles at the end), count: steps to get there
    Delete,
    Clear,
    Save,           // name: keeps the world's state under that name
    Load,           // name: puts a kept state back
    ExpectAsleep,   // body
    ExpectAwake,    // body
    ExpectAbove,    // body, values[0] height
    ExpectBelow,    // body, values[0] height
    ExpectNear,     // body, values[0..2] point, values[3] distance
    ExpectHolding,  // body, or holdsNothing
    ExpectBodies,   // integer
};

inline bool IsExpectation(CommandKind k) {
    return k == CommandKind::ExpectAsleep || k == CommandKind::ExpectAwake ||
           k == CommandKind::ExpectAbove || k == CommandKind::ExpectBelow ||
           k == CommandKind::ExpectNear ||
           k == CommandKind::ExpectHolding || k == CommandKind::ExpectBodies;
}

struct Command {
    CommandKind kind = CommandKind::Step;
    int line = 0;        // 1-based line in the scene file
    std::string text;    // the line as written, without its comment
    std::string path;    // Model: as written in the scene
    std::string name;    // Model: the name given with `as`, or empty; Save, Load: the state's name
    BodyRef body;
    double values[6] = {};
    int integer = 0;     // Flag, ExpectBodies
    long long count = 0; // Step, Sweep
    bool holdsNothing = false;
    HandSettings hand;
};

struct Scene {
    std::string file;      // path of the scene file as given
    std::string directory; // model paths are relative to it ("" = current)
    Camera camera;
    int frames = 6;        // frames of the picture sheet
    std::vector<Command> commands;

    // Steps that the whole script takes (step and sweep lines).
    long long TotalSteps() const;
};

struct ParseError {
    std::string file;
    int line = 0;
    std::string reason;

    std::string Message() const;  // "file:line: reason"
};

// Parses scene text. file names the scene in messages and fixes the
// directory that model paths are relative to. Returns false with *error
// filled at the first bad line.
bool ParseScene(std::string_view text, const std::string& file, Scene& out, ParseError& error);

// Reads and parses a scene file.
bool LoadScene(const std::string& path, Scene& out, ParseError& error);

// A model path as the runner opens it: relative paths are taken from the
// scene's directory.
std::string ResolvePath(const Scene& scene, const std::string& path);

}  // namespace sim
