/*
 * Converts between the text description of a model's joints and its structs. ParseDescription goes
 * line by line: the first line that is neither blank nor a comment must name the model, and each
 * later one is split into fields and read by ParseJoint. It stops at the first mistake, with the
 * line number and reason filled in. FormatJoint writes a joint in the same field order, so its
 * lines can be parsed again.
 */
#include "description.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "joints/joint_file.h"

namespace joy {

namespace {

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The whole token must be used up, so "1.5x" fails. from_chars accepts "inf" and "nan", which
// isfinite then refuses.
bool ReadFloat(const std::string& t, float& out) {
    const char* end = t.data() + t.size();
    auto r = std::from_chars(t.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// "3.0" fails because parsing stops at the point; a value beyond 32 bits fails through r.ec.
bool ReadInt(const std::string& t, int32_t& out) {
    const char* end = t.data() + t.size();
    auto r = std::from_chars(t.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

const char* const kFieldNames[12] = {
    "kind",       "body A",     "body B",     "anchor A x", "anchor A y", "anchor A z",
    "anchor B x", "anchor B y", "anchor B z", "stiffness",  "rest length", "motor"};

bool ParseJoint(const std::vector<std::string>& t, JointLine& j, std::string& error) {
    // The exact count makes the fixed indices below valid. It also means a comment after the
    // fields is refused, as its words count as fields.
    if (t.size() != 12) {
        error = "expected 12 fields (kind, body A, body B, anchor A x y z, anchor B x y z, "
                "stiffness, rest length, motor), found " + std::to_string(t.size());
        return false;
    }
    if (t[0] == "rod") {
        j.rope = false;
    } else if (t[0] == "rope") {
        j.rope = true;
    } else {
        error = "unknown joint kind '" + t[0] + "' (rod or rope)";
        return false;
    }
    // Only the syntax is checked here, not whether the model has such a body.
    for (int k = 1; k <= 2; ++k) {
        if (!ReadInt(t[static_cast<size_t>(k)], k == 1 ? j.bodyA : j.bodyB)) {
            error = "malformed body index '" + t[static_cast<size_t>(k)] + "' for " + kFieldNames[k];
            return false;
        }
    }
    float v[8] = {};
    // Field k lands in v[k - 3]: 3 to 5 are anchor A, 6 to 8 anchor B, 9 the stiffness and 10 the
    // rest length.
    for (int k = 3; k <= 10; ++k) {
        // Only the rest length may be "auto"; restLength then keeps its default and autoRest tells
        // the two cases apart.
        if (k == 10 && t[10] == "auto") {
            j.autoRest = true;
            continue;
        }
        if (!ReadFloat(t[static_cast<size_t>(k)], v[k - 3])) {
            error = "malformed number '" + t[static_cast<size_t>(k)] + "' for " + kFieldNames[k];
            return false;
        }
    }
    j.anchorA = {v[0], v[1], v[2]};
    j.anchorB = {v[3], v[4], v[5]};
    j.stiffness = v[6];
    if (!j.autoRest) j.restLength = v[7];
    if (t[11] == "on") {
        j.motor = true;
    } else if (t[11] == "off") {
        j.motor = false;
    } else {
        error = "motor must be 'on' or 'off', not '" + t[11] + "'";
        return false;
    }
    return true;
}

}  // namespace

bool ParseDescription(const std::string& text, Description& out, int& errorLine,
                      std::string& error) {
    out = Description{};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        // A '#' counts only at the start of a line; later in the model line it is part of the
        // path.
        if (line.empty() || line[0] == '#') continue;
        // Set before parsing, so every error return in the loop reports the current line.
        errorLine = lineNo;
        // Line numbers start at 1, so 0 means that no model line has been read yet. A second model
        // line would be parsed as a joint.
        if (out.modelLine == 0) {
            if (line.compare(0, 6, "model ") != 0 && line.compare(0, 6, "model\t") != 0) {
                error = "expected 'model PATH' before the joints";
                return false;
            }
            // Everything after the keyword is the path, so it may contain spaces.
            out.modelPath = Trim(line.substr(6));
            out.modelLine = lineNo;
            if (out.modelPath.empty()) {
                error = "the model line names no file";
                return false;
            }
            continue;
        }
        JointLine j;
        j.line = lineNo;
        if (!ParseJoint(Tokens(line), j, error)) return false;
        // Tested before the push, so the list never grows past the limit.
        if (static_cast<int32_t>(out.joints.size()) == tb::kMaxJointsPerFile) {
            error = "more than 30 joints (a joint file holds at most 30)";
            return false;
        }
        out.joints.push_back(j);
    }
    if (out.modelLine == 0) {
        errorLine = lineNo > 0 ? lineNo : 1;
        error = "no 'model PATH' line";
        return false;
    }
    return true;
}

std::string FormatFloat(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The double spaces only group the fields for the eye; Tokens splits on any run of blanks. A joint
// between bodies 0 and 1 can read "rod 0 1  0 0 0  0 1 0  1 auto off", which is 12 fields. With
// autoRest set, the value in restLength is not written.
std::string FormatJoint(const JointLine& j) {
    std::string s = j.rope ? "rope" : "rod";
    s += " " + std::to_string(j.bodyA) + " " + std::to_string(j.bodyB);
    s += "  " + FormatFloat(j.anchorA.x) + " " + FormatFloat(j.anchorA.y) + " " +
         FormatFloat(j.anchorA.z);
    s += "  " + FormatFloat(j.anchorB.x) + " " + FormatFloat(j.anchorB.y) + " " +
         FormatFloat(j.anchorB.z);
    s += "  " + FormatFloat(j.stiffness) + " " + (j.autoRest ? "auto" : FormatFloat(j.restLength));
    s += j.motor ? " on" : " off";
    return s;
}

}  // namespace joy
