// The thin platform layer: the millisecond clock, the file-exists test and
// the library's load and unload hooks. Windows calls in the Windows build,
// standard C++ elsewhere.
#pragma once

#include <cstdint>

namespace tb {

// Milliseconds as an unsigned 32-bit count that wraps around.
uint32_t MillisecondClock();
// Tests replace the clock; nullptr restores the real one.
using ClockFunction = uint32_t (*)();
void SetClockForTesting(ClockFunction clock);

// True when the path names an existing file.
bool FileExists(const char* path);

}  // namespace tb
