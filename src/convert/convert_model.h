// Converting a model file as modellers' tools save it into the layout the
// library's model reader accepts, with a report of what changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb::convert {

// Judges one object chunk (the whole text of one object) as the library
// would load it; false with *reason filled when it would make no body,
// true with *reason holding the library's warnings (or empty) when it would.
using ObjectJudge = bool (*)(std::string_view objectText, std::string* reason, void* context);

struct ConvertOptions {
    // Objects the judge accepts as they are are copied byte for byte.
    bool keepFaces = false;
    // When set, every object written is judged, and one it rejects is
    // left out (with its reason) instead of being written.
    ObjectJudge judge = nullptr;
    void* judgeContext = nullptr;
};

struct ObjectReport {
    std::string name;
    bool written = false;
    std::vector<std::string> changes;  // what was done to it, or why it was left out
};

struct ConvertResult {
    std::string text;                  // the converted file
    std::vector<ObjectReport> objects;
    int32_t written = 0;
};

ConvertResult ConvertModelText(std::string_view input, const ConvertOptions& options);

// One line per object ("object 0 \"name\": ..."), then a summary line.
std::string FormatReport(const ConvertResult& result);

}  // namespace tb::convert
