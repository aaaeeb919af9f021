/*
 * Turns script text into a list of input events, and single events back into script lines.
 * ParseInputScript cuts the text into lines and tokens and hands each line that has tokens to
 * ParseLine, which appends one event, or two for the verb key; the order of frames is checked
 * after that. LoadInputScript adds only the reading of the file. Parsing and formatting share the
 * kKeys table, so a key has the same name in both directions.
 */
#include "input.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace view {

namespace {

struct KeyEntry {
    Key key;
    const char* name;
};

// Searched from the top in both directions, so a key or a name should stand here once. A Key
// without a row gets an empty name, and no script line can press it.
const KeyEntry kKeys[] = {
    {Key::TurnLeft, "q"},   {Key::TurnRight, "e"}, {Key::TiltAway, "z"},     {Key::TiltToward, "x"},
    {Key::TurnAxis, "v"},   {Key::CarryDrag, "c"}, {Key::Player, "p"},     {Key::Forward, "up"},
    {Key::Back, "down"},    {Key::Left, "left"},   {Key::Right, "right"},  {Key::Jump, "j"},
    {Key::Pause, "space"},  {Key::Step, "n"},      {Key::Reset, "r"},      {Key::Gravity, "g"},
    {Key::Delete, "delete"}, {Key::Mark, "m"},     {Key::Drop, "b"},       {Key::NextModel, "tab"},
    {Key::SaveState, "k"},  {Key::LoadState, "l"},
    {Key::Help, "h"},       {Key::FrameAll, "f"},  {Key::Shift, "shift"},  {Key::Quit, "escape"},
};

const char* ButtonName(Button b) {
    switch (b) {
    case Button::Left: return "left";
    case Button::Middle: return "middle";
    case Button::Right: return "right";
    }
    return "left";
}

bool ParseButton(const std::string& s, Button& b) {
    if (s == "left") b = Button::Left;
    else if (s == "middle") b = Button::Middle;
    else if (s == "right") b = Button::Right;
    else return false;
    return true;
}

// The whole token must be a finite number no larger than 1e6 in size: "1.5x" stops strtod at the
// x, "nan" fails isfinite and "1e7" is too large. Without any digits, end stays at the start and
// fails the same test as "1.5x". out is written only on success.
bool ParseReal(const std::string& s, double& out) {
    if (s.empty()) return false;
    // A successful strtod does not clear errno, so an old ERANGE would refuse a good number.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    out = v;
    return true;
}

// Signs are refused first because strtoll would accept them. A frame is therefore never negative,
// and ParseInputScript can start its order check from 0. Base 10 reads "010" as 10.
bool ParseFrame(const std::string& s, long long& out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    out = v;
    return true;
}

// Fills events from one line's tokens; false with reason.
bool ParseLine(const std::vector<std::string>& t, std::vector<InputEvent>& events,
               std::string& reason) {
    InputEvent e;
    if (!ParseFrame(t[0], e.frame)) {
        reason = "not a frame number: " + t[0];
        return false;
    }
    if (t.size() < 2) {
        reason = "an event is missing after the frame number";
        return false;
    }
    const std::string& verb = t[1];
    // count is the number of arguments after the frame and the verb: cursor needs 2, so its line
    // must have exactly 4 tokens. Extra tokens fail just as missing ones do.
    auto need = [&](size_t count, const char* form) {
        if (t.size() == count + 2) return true;
        reason = verb + " wants: FRAME " + form;
        return false;
    };
    if (verb == "cursor") {
        if (!need(2, "cursor X Y")) return false;
        e.kind = InputEvent::Kind::Cursor;
        if (!ParseReal(t[2], e.x) || !ParseReal(t[3], e.y)) {
            reason = "cursor: not a screen point: " + t[2] + " " + t[3];
            return false;
        }
    } else if (verb == "press" || verb == "release") {
        if (!need(1, (verb + " left|middle|right").c_str())) return false;
        e.kind = verb == "press" ? InputEvent::Kind::Press : InputEvent::Kind::Release;
        if (!ParseButton(t[2], e.button)) {
            reason = verb + ": unknown button: " + t[2];
            return false;
        }
    } else if (verb == "down" || verb == "up" || verb == "key") {
        if (!need(1, (verb + " KEY").c_str())) return false;
        e.key = KeyFromName(t[2]);
        if (e.key == Key::None) {
            reason = verb + ": unknown key: " + t[2];
            return false;
        }
        e.kind = verb == "up" ? InputEvent::Kind::KeyUp : InputEvent::Kind::KeyDown;
        events.push_back(e);
        // For key the down event is already in the list; the same e, turned into a KeyUp, is
        // appended at the end. "5 key q" thus gives a down and an up, both on frame 5.
        if (verb != "key") return true;
        e.kind = InputEvent::Kind::KeyUp;
    } else if (verb == "wheel") {
        if (!need(1, "wheel STEPS")) return false;
        e.kind = InputEvent::Kind::Wheel;
        if (!ParseReal(t[2], e.wheel)) {
            reason = "wheel: not a number: " + t[2];
            return false;
        }
    } else {
        reason = "unknown event: " + verb;
        return false;
    }
    events.push_back(e);
    return true;
}

}  // namespace

std::string KeyName(Key key) {
    for (const KeyEntry& k : kKeys)
        if (k.key == key) return k.name;
    return "";
}

Key KeyFromName(std::string_view name) {
    for (const KeyEntry& k : kKeys)
        if (name == k.name) return k.key;
    return Key::None;
}

// Only the fields that the kind uses are compared. Reals must match exactly, so an event that went
// through FormatInputEvent and back can differ: x = 123.4567 returns as 123.457.
bool InputEvent::operator==(const InputEvent& o) const {
    if (frame != o.frame || kind != o.kind) return false;
    switch (kind) {
    case Kind::Cursor: return x == o.x && y == o.y;
    case Kind::Press:
    case Kind::Release: return button == o.button;
    case Kind::KeyDown:
    case Kind::KeyUp: return key == o.key;
    case Kind::Wheel: return wheel == o.wheel;
    }
    return false;
}

bool ParseInputScript(std::string_view text, const std::string& file,
                      std::vector<InputEvent>& events, std::string& error) {
    // After a failure events still holds what was parsed before the error, so callers must go by
    // the return value.
    events.clear();
    int lineNumber = 0;
    long long lastFrame = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> tokens;
        for (std::string tok; in >> tok;) tokens.push_back(tok);
        if (tokens.empty()) continue;
        std::string reason;
        size_t before = events.size();
        if (!ParseLine(tokens, events, reason)) {
            error = file + ":" + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
        // A successful ParseLine has added at least one event, so the index is valid, and both
        // events of a key line share one frame. Equal frames pass: 3, 3, 7 is accepted, 7 then 3
        // is an error.
        if (events[before].frame < lastFrame) {
            error = file + ":" + std::to_string(lineNumber) + ": frame " +
                    std::to_string(events[before].frame) + " comes after frame " +
                    std::to_string(lastFrame);
            return false;
        }
        lastFrame = events[before].frame;
    }
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<InputEvent>& events,
                     std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open the input script";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseInputScript(text.str(), path, events, error);
}

// The result parses again as long as a key event has a named key. A press and its release become
// separate down and up lines; the short form key is not written. Reals keep six significant
// digits.
std::string FormatInputEvent(const InputEvent& e) {
    char buf[96];
    std::string f = std::to_string(e.frame);
    switch (e.kind) {
    case InputEvent::Kind::Cursor:
        std::snprintf(buf, sizeof buf, " cursor %.6g %.6g", e.x, e.y);
        return f + buf;
    case InputEvent::Kind::Press: return f + " press " + ButtonName(e.button);
    case InputEvent::Kind::Release: return f + " release " + ButtonName(e.button);
    case InputEvent::Kind::KeyDown: return f + " down " + KeyName(e.key);
    case InputEvent::Kind::KeyUp: return f + " up " + KeyName(e.key);
    case InputEvent::Kind::Wheel:
        std::snprintf(buf, sizeof buf, " wheel %.6g", e.wheel);
        return f + buf;
    }
    return f;
}

}  // namespace view
