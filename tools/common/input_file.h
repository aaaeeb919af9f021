// Reading a tool's input file, with the reason when it cannot be read, and
// a guard that turns an exception escaping a tool into a message and a
// non-zero exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tools {

// Larger inputs are refused: no model, scene or joint file comes near it,
// and a device that never ends (/dev/zero) must not fill the memory.
constexpr size_t kLargestInput = size_t{256} << 20;

// Reads the file (binary) into out. False with a reason naming what is
// wrong: it does not exist, is a directory, cannot be opened (the
// system's reason), a read error, more than kLargestInput bytes, or (with
// requireContent) it is empty. With a `prefix` of n bytes only the first n
// are read (a check that the file can be read at all).
bool ReadInputFile(const std::string& path, std::string& out, std::string& reason,
                   bool requireContent = true, size_t prefix = 0);

// "PROGRAM: PATH: REASON" on the error output; returns status.
int FailOn(const char* program, const std::string& path, const std::string& reason,
           int status);

// Runs body and returns its status; an exception that escapes it is
// reported as "PROGRAM: internal error: WHAT" and gives status 2.
int GuardMain(const char* program, const std::function<int()>& body);

}  // namespace tools
