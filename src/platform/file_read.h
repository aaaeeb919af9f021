// Reading a whole file into memory without ever throwing: every way a
// read can fail (no such file, a directory, no permission, a read error,
// too large, out of memory) becomes a reason the caller can report.
#pragma once

#include <cstddef>
#include <string>

namespace tb {

// Files larger than this are refused before they exhaust the memory (a
// device such as /dev/zero never ends).
constexpr size_t kLargestReadFile = size_t{256} << 20;

// The file's bytes in *out. False with *reason filled (out is then empty)
// when the file cannot be read whole.
bool ReadWholeFile(const char* path, std::string* out, std::string* reason) noexcept;

}  // namespace tb
