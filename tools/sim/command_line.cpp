/*
 * Strict parsers for command-line numbers, which return false and leave the outputs untouched when
 * the text does not fit.
 */
#include "command_line.h"

#include <cstdlib>

namespace sim {

bool ParseCount(const std::string& s, long long most, long long& out) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The end check refuses trailing text such as "12a". A number too long for long long is
    // clamped by strtoll to its largest value, which then exceeds `most`.
    if (s.empty() || *end != '\0' || v < 1 || v > most) return false;
    out = v;
    return true;
}

bool ParseThreadCount(const std::string& s, int& out) {
    // Zero is let through here because ParseCount starts at 1.
    if (s == "0") {
        out = 0;
        return true;
    }
    long long v = 0;
    if (!ParseCount(s, 64, v)) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseFrameSize(const std::string& s, int& width, int& height) {
    // The split is at the first x, so "640x480x2" leaves "480x2" for the height, which ParseCount
    // refuses.
    const size_t x = s.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !ParseCount(s.substr(0, x), 8192, w) ||
        !ParseCount(s.substr(x + 1), 8192, h)) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace sim
