// Converting a model file as modellers' tools save it into the layout the
// library's model reader accepts, with a report of what changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb::convert {

// How the library would load one object chunk (the whole text of one
// object): no body (*reason says why); a body, but the reader warns that
// it reads the text differently from what it seems to say (*reason holds
// the warnings); or a body as written (*reason may hold notes on its size).
enum class Verdict { Rejected, Warned, Accepted };
using ObjectJudge = Verdict (*)(std::string_view objectText, std::string* reason, void* context);

struct ConvertOptions {
    // Objects the judge accepts as they are (without a warning) are copied
    // byte for byte.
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
