// The text description of a model's joints that tumbrel-joy reads and
// prints (format in README.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/vec3.h"

namespace joy {

struct JointLine {
    int line = 0;          // 1-based line in the description
    bool rope = false;     // rope or rod
    int32_t bodyA = 0;
    int32_t bodyB = 0;
    tb::Vec3f anchorA = {0, 0, 0};  // in body A's frame
    tb::Vec3f anchorB = {0, 0, 0};  // in body B's frame, or a world point for a pin
    float stiffness = 1.0f;
    bool autoRest = false;  // the anchors' distance in the model as built
    float restLength = 0.0f;
    bool motor = false;
};

struct Description {
    std::string modelPath;  // as written
    int modelLine = 0;
    std::vector<JointLine> joints;
};

// Parses the text; false with "LINE: reason" style parts filled in.
bool ParseDescription(const std::string& text, Description& out, int& errorLine,
                      std::string& error);

// Shortest text that reads back as the same float.
std::string FormatFloat(float v);
// One joint line in the description's syntax.
std::string FormatJoint(const JointLine& j);

}  // namespace joy
