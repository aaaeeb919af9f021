// Small command-line helpers shared by tumbrel-sim and tumbrel-view.
#pragma once

#include <string>

namespace sim {

// A whole decimal string from 1 to most.
bool ParseCount(const std::string& s, long long most, long long& out);
// A thread count for the step: 0 (every hardware thread) to 64.
bool ParseThreadCount(const std::string& s, int& out);
// "WxH" with both sides from 1 to 8192.
bool ParseFrameSize(const std::string& s, int& width, int& height);

}  // namespace sim
