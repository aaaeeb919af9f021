// The scene parser: one command a line, `#` starts a comment, tokens are
// separated by blanks, a token may be quoted with double quotes (for paths
// with blanks). Every line is checked completely before anything runs.
#include "scene.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace sim {

namespace {

// Real arguments beyond this are mistakes: the world ends at 4000 and
// every value becomes a 32-bit float in the library.
constexpr double kLargestValue = 1e9;
// This caps a single step or sweep line and also the sum over the whole scene.
constexpr long long kMostSteps = 100000000;
constexpr int kMostFrames = 100;

// Thrown while a line is being parsed and caught in ParseScene, which adds the file and line
// number; throwers supply only the reason.
struct LineError {
    std::string reason;
};

// Splits a line into tokens; false with reason on an unclosed quote.
bool Tokenize(std::string_view line, std::vector<std::string>& tokens, std::string& text,
              std::string& reason) {
    tokens.clear();
    size_t i = 0;
    // end moves back to the # when a comment is found, so that the command text built below stops
    // there. A # inside quotes does not count, because a quoted token is skipped as a whole.
    size_t end = line.size();
    while (i < end) {
        char c = line[i];
        if (c == '#') {
            end = i;
            break;
        }
        // Treating \r as a blank lets files with Windows line endings parse the same way.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        std::string token;
        if (c == '"') {
            // There is no escape character, so a token cannot contain a double quote. A pair of
            // quotes with nothing between them gives an empty token, which is why some commands
            // test for empty words.
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                reason = "unclosed quote";
                return false;
            }
            token = std::string(line.substr(i + 1, close - i - 1));
            i = close + 1;
            // Without this test, "a"b would silently become two tokens.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                line[i] != '#') {
                reason = "text after a closing quote";
                return false;
            }
        } else {
            // A word also ends at #, so "step 5#note" gives step and 5, and the next pass of the
            // loop finds the comment.
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#' && line[i] != '"')
                ++i;
            if (i < line.size() && line[i] == '"') {
                reason = "quote inside a word";
                return false;
            }
            token = std::string(line.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
    // The command text for messages: the line without its comment and
    // surrounding blanks.
    std::string_view body = line.substr(0, end);
    size_t first = body.find_first_not_of(" \t\r");
    size_t last = body.find_last_not_of(" \t\r");
    // For "  step 5  # settle" this yields "step 5". Quotes are kept as written, and a line
    // holding only blanks or a comment gives an empty text.
    text = first == std::string_view::npos ? std::string()
                                           : std::string(body.substr(first, last - first + 1));
    return true;
}

// Plain decimal numbers only: no hex, no inf or nan, no locale.
bool LooksDecimal(const std::string& s, bool allowFraction) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." alone
    // does not.
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (allowFraction && i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (allowFraction && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // An exponent needs a digit of its own, so "1e" and "1e+" are refused.
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // The whole word must have been used up. This refuses "12abc", and also "1.5" where no
    // fraction is allowed.
    return i == s.size();
}

// Gives typed access to one line's tokens and reports bad ones by throwing LineError. It stores
// references, so the token list and the name table must outlive it; ParseScene makes a new one for
// each line.
class LineParser {
public:
    LineParser(const std::vector<std::string>& tokens, const std::map<std::string, int>& names)
        : tokens_(tokens), names_(names) {}

    // The index is not checked, here or in the conversions below, so a command must test its token
    // count first.
    const std::string& Word(size_t i) const { return tokens_[i]; }
    size_t Size() const { return tokens_.size(); }

    // Both limits are inclusive and count the command word itself, so "step N" needs 2.
    void NeedCount(size_t least, size_t most, const char* usage) const {
        if (tokens_.size() < least || tokens_.size() > most)
            throw LineError{std::string("expected: ") + usage};
    }

    double Real(size_t i, const char* what) const {
        const std::string& s = tokens_[i];
        if (!LooksDecimal(s, true)) throw LineError{std::string(what) + ": not a number: " + s};
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would reject a good number. 1e400 is refused here, and 1e9 is the largest value
        // accepted.
        errno = 0;
        double v = std::strtod(s.c_str(), nullptr);
        if (errno == ERANGE || !std::isfinite(v) || std::fabs(v) > kLargestValue)
            throw LineError{std::string(what) + ": out of range: " + s};
        return v;
    }

    long long Integer(size_t i, const char* what, long long least, long long most) const {
        const std::string& s = tokens_[i];
        if (!LooksDecimal(s, false)) throw LineError{std::string(what) + ": not an integer: " + s};
        errno = 0;
        // The base is fixed at 10, so a leading zero does not mean octal: 010 is 10. Both limits
        // are inclusive.
        long long v = std::strtoll(s.c_str(), nullptr, 10);
        if (errno == ERANGE || v < least || v > most)
            throw LineError{std::string(what) + ": must be " + std::to_string(least) + " to " +
                            std::to_string(most) + ": " + s};
        return v;
    }

    BodyRef Body(size_t i) const {
        const std::string& s = tokens_[i];
        BodyRef ref;
        // A name cannot start with a digit, so the first character settles which form this is: 3
        // is an id, and box.2 is a name with an index.
        if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
            ref.id = static_cast<int>(Integer(i, "body id", 0, 2147483647));
            return ref;
        }
        size_t dot = s.find('.');
        // Names cannot contain a dot, so the first one separates the index. Without a dot, substr
        // takes the whole word.
        ref.name = s.substr(0, dot);
        if (!IsName(ref.name)) throw LineError{"not a body id or name: " + s};
        if (names_.find(ref.name) == names_.end())
            throw LineError{"no model line before this one is named " + ref.name};
        if (dot != std::string::npos) {
            std::string index = s.substr(dot + 1);
            // An empty index, as in "box.", has no digits and fails LooksDecimal, so index[0] is
            // read only when there is a character.
            if (!LooksDecimal(index, false) || index[0] == '+' || index[0] == '-')
                throw LineError{"bad body index in " + s};
            errno = 0;
            long long k = std::strtoll(index.c_str(), nullptr, 10);
            // The limit keeps the cast to int exact. Whether the model really has that many bodies
            // is tested when the scene runs.
            if (errno == ERANGE || k > 1000000) throw LineError{"bad body index in " + s};
            ref.index = static_cast<int>(k);
        }
        return ref;
    }

    // The ranges are spelled out so that the result does not depend on the locale. A hyphen or
    // digit may follow the first character but not be it.
    static bool IsName(const std::string& s) {
        if (s.empty() || s.size() > 64) return false;
        char c0 = s[0];
        if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z') || c0 == '_')) return false;
        for (char c : s)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-'))
                return false;
        return true;
    }

private:
    const std::vector<std::string>& tokens_;
    const std::map<std::string, int>& names_;
};

// Accepts the full range of a 32-bit int, so the cast does not change the value.
int HandInt(const LineParser& p, size_t i, const char* what) {
    return static_cast<int>(p.Integer(i, what, -2147483647LL - 1, 2147483647LL));
}

// What later lines need to know about earlier ones: which settings were made, which names exist,
// the latest hand and the running step total.
struct ParseState {
    bool cameraSet = false;
    bool framesSet = false;
    bool handSet = false;
    HandSettings hand;
    std::map<std::string, int> names;  // name -> line of its model
    std::map<std::string, int> states; // name -> line of its save
    long long steps = 0;
};

// Fills cmd from one line; false for a setting line (camera, frames) that
// adds no command.
bool ParseLine(const LineParser& p, ParseState& state, Scene& scene, Command& cmd) {
    // Word 0 exists because ParseScene skips lines without tokens.
    const std::string& verb = p.Word(0);
    if (verb == "camera") {
        p.NeedCount(6, 6, "camera X Y Z YAW PITCH");
        if (state.cameraSet) throw LineError{"the camera is already set"};
        scene.camera = {p.Real(1, "x"), p.Real(2, "y"), p.Real(3, "z"), p.Real(4, "yaw"),
                        p.Real(5, "pitch")};
        state.cameraSet = true;
        return false;
    }
    if (verb == "frames") {
        p.NeedCount(2, 2, "frames N");
        if (state.framesSet) throw LineError{"frames is already set"};
        scene.frames = static_cast<int>(p.Integer(1, "frames", 1, kMostFrames));
        state.framesSet = true;
        return false;
    }
    if (verb == "model") {
        const char* usage = "model PATH X Y Z [AX AY AZ] [as NAME]";
        size_t n = p.Size();
        bool named = n >= 3 && p.Word(n - 2) == "as";
        // With fewer than 2 tokens this subtraction wraps round, but the n < 5 test below rejects
        // such a line before numbers is looked at. "model a.txt 0 5 0 as box" has 7 tokens, which
        // leaves 7 - 2 - 2 = 3 numbers.
        size_t numbers = n - 2 - (named ? 2 : 0);
        if (n < 5 || (numbers != 3 && numbers != 6)) throw LineError{std::string("expected: ") + usage};
        cmd.kind = CommandKind::Model;
        cmd.path = p.Word(1);
        if (cmd.path.empty()) throw LineError{"empty model path"};
        for (size_t k = 0; k < numbers; ++k)
            cmd.values[k] = p.Real(2 + k, k < 3 ? "position" : "angle");
        if (named) {
            cmd.name = p.Word(n - 1);
            // "none" is reserved because "expect holding none" means an empty hand, so a body of
            // that name could not be asked for there.
            if (!LineParser::IsName(cmd.name) || cmd.name == "none")
                throw LineError{"not a usable name: " + cmd.name};
            if (state.names.count(cmd.name))
                throw LineError{"the name " + cmd.name + " is already used on line " +
                                std::to_string(state.names[cmd.name])};
        }
        return true;
    }
    if (verb == "step") {
        p.NeedCount(2, 2, "step N");
        cmd.kind = CommandKind::Step;
        cmd.count = p.Integer(1, "steps", 1, kMostSteps);
        return true;
    }
    if (verb == "mass" || verb == "gravity") {
        // Both commands take a body and two numbers, so they share the parsing and differ only in
        // kind and wording.
        bool mass = verb == "mass";
        p.NeedCount(4, 4, mass ? "mass BODY MASS FRICTION" : "gravity BODY GRAVITY DAMPING");
        cmd.kind = mass ? CommandKind::Mass : CommandKind::GravityDamping;
        cmd.body = p.Body(1);
        cmd.values[0] = p.Real(2, mass ? "mass" : "gravity");
        cmd.values[1] = p.Real(3, mass ? "friction" : "damping");
        return true;
    }
    if (verb == "flag") {
        p.NeedCount(3, 3, "flag BODY BITS");
        cmd.kind = CommandKind::Flag;
        cmd.body = p.Body(1);
        // The value must fit in one byte.
        cmd.integer = static_cast<int>(p.Integer(2, "flag", 0, 255));
        return true;
    }
    if (verb == "velocity") {
        p.NeedCount(5, 5, "velocity BODY DX DY DZ");
        cmd.kind = CommandKind::Velocity;
        cmd.body = p.Body(1);
        for (size_t k = 0; k < 3; ++k) cmd.values[k] = p.Real(2 + k, "velocity");
        return true;
    }
    if (verb == "switchgravity" || verb == "delete" || verb == "clear") {
        p.NeedCount(1, 1, verb.c_str());
        cmd.kind = verb == "delete" ? CommandKind::Delete
                   : verb == "clear" ? CommandKind::Clear
                                     : CommandKind::GravitySwitch;
        return true;
    }
    if (verb == "save" || verb == "load") {
        p.NeedCount(2, 2, verb == "save" ? "save NAME" : "load NAME");
        cmd.kind = verb == "save" ? CommandKind::Save : CommandKind::Load;
        cmd.name = p.Word(1);
        // A quoted empty word gets this far. Other text is accepted, since state names are not
        // held to the rules for model names and are kept in a table of their own.
        if (cmd.name.empty()) throw LineError{verb + " NAME: the name is empty"};
        // Commands run in file order, so a save that stands earlier in the file has been carried
        // out by the time the load runs.
        if (cmd.kind == CommandKind::Load && state.states.count(cmd.name) == 0) {
            throw LineError{"load " + cmd.name + ": no save of that name before this line"};
        }
        return true;
    }
    if (verb == "player") {
        p.NeedCount(2, 2, "player BODY");
        cmd.kind = CommandKind::Player;
        cmd.body = p.Body(1);
        return true;
    }
    if (verb == "hand") {
        p.NeedCount(11, 11, "hand X Y Z YAW PITCH TURN TILT MODE SIGNKEEP VIEWTURN");
        cmd.kind = CommandKind::Hand;
        HandSettings& h = cmd.hand;
        for (size_t k = 0; k < 3; ++k) h.origin[k] = p.Real(1 + k, "hand origin");
        h.yaw = p.Real(4, "yaw");
        h.pitch = p.Real(5, "pitch");
        h.turn = p.Real(6, "turn");
        h.tilt = p.Real(7, "tilt");
        h.mode = HandInt(p, 8, "mode");
        h.signKeep = HandInt(p, 9, "sign-keep switch");
        h.viewTurn = HandInt(p, 10, "view-turn switch");
        // Kept as the base for a later sweep line, which gives only two angles.
        state.hand = h;
        state.handSet = true;
        return true;
    }
    if (verb == "sweep") {
        p.NeedCount(4, 4, "sweep YAW PITCH STEPS");
        if (!state.handSet) throw LineError{"sweep needs a hand line before it"};
        cmd.kind = CommandKind::Sweep;
        // Origin, turn, tilt and the switches carry over from the latest hand or sweep line, and
        // only yaw and pitch are replaced.
        cmd.hand = state.hand;
        cmd.hand.yaw = p.Real(1, "yaw");
        cmd.hand.pitch = p.Real(2, "pitch");
        // At least 1 step is needed, because the runner divides by this count.
        cmd.count = p.Integer(3, "steps", 1, kMostSteps);
        // A second sweep builds on the angles this one ends at.
        state.hand = cmd.hand;
        return true;
    }
    if (verb == "expect") {
        // NeedCount cannot be used yet, as the number of tokens depends on the second word, which
        // must exist before it is read.
        if (p.Size() < 2) throw LineError{"expected: expect asleep|awake|above|below|near|holding|bodies ..."};
        const std::string& what = p.Word(1);
        if (what == "asleep" || what == "awake") {
            p.NeedCount(3, 3, what == "asleep" ? "expect asleep BODY" : "expect awake BODY");
            cmd.kind = what == "asleep" ? CommandKind::ExpectAsleep : CommandKind::ExpectAwake;
            cmd.body = p.Body(2);
        } else if (what == "above" || what == "below") {
            p.NeedCount(4, 4, what == "above" ? "expect above BODY HEIGHT" : "expect below BODY HEIGHT");
            cmd.kind = what == "above" ? CommandKind::ExpectAbove : CommandKind::ExpectBelow;
            cmd.body = p.Body(2);
            cmd.values[0] = p.Real(3, "height");
        } else if (what == "near") {
            p.NeedCount(7, 7, "expect near BODY X Y Z DISTANCE");
            cmd.kind = CommandKind::ExpectNear;
            cmd.body = p.Body(2);
            for (size_t k = 0; k < 3; ++k) cmd.values[k] = p.Real(3 + k, "point");
            cmd.values[3] = p.Real(6, "distance");
            // A distance is at least 0, so a negative limit could not be met by any position.
            if (cmd.values[3] < 0) throw LineError{"distance must not be negative"};
        } else if (what == "holding") {
            p.NeedCount(3, 3, "expect holding BODY|none");
            cmd.kind = CommandKind::ExpectHolding;
            // The body is left unset here, and the runner looks at holdsNothing before it resolves
            // one.
            if (p.Word(2) == "none")
                cmd.holdsNothing = true;
            else
                cmd.body = p.Body(2);
        } else if (what == "bodies") {
            p.NeedCount(3, 3, "expect bodies N");
            cmd.kind = CommandKind::ExpectBodies;
            cmd.integer = static_cast<int>(p.Integer(2, "bodies", 0, 2147483647));
        } else {
            throw LineError{"unknown expectation: " + what};
        }
        return true;
    }
    // Each branch above returns or throws, so only an unknown word arrives here.
    throw LineError{"unknown command: " + verb};
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return "";
    // The separator is kept so that ResolvePath can simply append: "a/b/s.txt" gives "a/b/".
    return path.substr(0, slash + 1);
}

}  // namespace

std::string BodyRef::Text() const {
    if (name.empty()) return std::to_string(id);
    // Index 0 is left out, so box.0 is shown as box.
    return index == 0 ? name : name + "." + std::to_string(index);
}

// Only step and sweep commands advance the simulation, so other commands' counts are ignored.
long long Scene::TotalSteps() const {
    long long total = 0;
    for (const Command& c : commands)
        if (c.kind == CommandKind::Step || c.kind == CommandKind::Sweep) total += c.count;
    return total;
}

std::string ParseError::Message() const {
    return file + ":" + std::to_string(line) + ": " + reason;
}

// Parsing stops at the first bad line. out may then hold the settings and commands of the lines
// before it, so it is meant for use only when the result is true.
bool ParseScene(std::string_view text, const std::string& file, Scene& out, ParseError& error) {
    out = Scene();
    out.file = file;
    out.directory = DirectoryOf(file);
    ParseState state;
    std::vector<std::string> tokens;
    int lineNumber = 0;
    size_t pos = 0;
    // The test is <= so that a last line without a newline and an empty text are handled alike.
    // After a final newline there is one more empty line, which adds no command.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        ++lineNumber;
        pos = eol + 1;
        std::string reason;
        std::string lineText;
        // A path passed on as a C string would end at a NUL, so such a line is refused before it
        // is split.
        if (line.find('\0') != std::string_view::npos) {
            error = {file, lineNumber, "NUL character in line"};
            return false;
        }
        if (!Tokenize(line, tokens, lineText, reason)) {
            error = {file, lineNumber, reason};
            return false;
        }
        if (tokens.empty()) continue;
        try {
            LineParser parser(tokens, state.names);
            Command cmd;
            // A setting line has already written its values into out, so there is no command to
            // add.
            if (!ParseLine(parser, state, out, cmd)) continue;
            cmd.line = lineNumber;
            cmd.text = lineText;
            // The name is entered only after its line has parsed, so body references can reach
            // only models on earlier lines.
            if (cmd.kind == CommandKind::Model && !cmd.name.empty())
                state.names[cmd.name] = lineNumber;
            if (cmd.kind == CommandKind::Save) state.states[cmd.name] = lineNumber;
            state.steps += cmd.count;
            // The sum is tested after each line, so it cannot grow far past the limit or overflow.
            // Two lines of 60000000 steps each fail at the second.
            if (state.steps > kMostSteps) {
                error = {file, lineNumber,
                         "the scene would take more than " + std::to_string(kMostSteps) + " steps"};
                return false;
            }
            out.commands.push_back(std::move(cmd));
        } catch (const LineError& e) {
            error = {file, lineNumber, e.reason};
            return false;
        }
    }
    return true;
}

bool LoadScene(const std::string& path, Scene& out, ParseError& error) {
    // Binary mode leaves the line endings as they are; Tokenize deals with a \r.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = {path, 0, "cannot open the scene file"};
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return ParseScene(content.str(), path, out, error);
}

std::string ResolvePath(const Scene& scene, const std::string& path) {
    // A leading slash or backslash, or a colon in second place as in a drive letter, marks the
    // path as absolute. Otherwise it is relative to the scene file: box.txt in a scene under
    // scenes/ becomes scenes/box.txt.
    bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' ||
                                      (path.size() > 1 && path[1] == ':'));
    return absolute ? path : scene.directory + path;
}

}  // namespace sim
