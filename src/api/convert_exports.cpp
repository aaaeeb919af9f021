// The model conversion functions of tumbrel_ext.h. The converter mends the
// file; each object it writes is then judged by the library's own model
// reader and body construction, so a written object always loads.
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "convert/convert_model.h"
#include "model/add_objects.h"
#include "model/model_file.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

std::string& LastReport() {
    static std::string report;
    return report;
}

// The last conversion, so the usual pair of calls (ask for the size, then
// fetch) converts once.
struct LastConversion {
    bool valid = false;
    int options = 0;
    std::string input;
    std::string output;
    std::string report;
    int32_t written = 0;
};

LastConversion& Last() {
    static LastConversion last;
    return last;
}

// Exactly one object chunk that the reader parses and a body can be made
// of; the reader's warnings about it come back in *reason. Warnings on the
// body's size only are notes: mending the text would not change them.
tb::convert::Verdict JudgeWithReader(std::string_view objectText, std::string* reason, void*) {
    using tb::convert::Verdict;
    const tb::ModelFile file = tb::ModelFileFromText(objectText);
    if (file.objectCount != 1) {
        if (reason) *reason = "the reader sees " + std::to_string(file.objectCount) + " objects in it";
        return Verdict::Rejected;
    }
    tb::ModelObject object;
    tb::RigitBody body;
    tb::ModelDiagnostic diag;
    if (!tb::MakeBodyFromObject(file, 0, {0.0f, 0.0f, 0.0f}, object, body, &diag)) {
        if (reason) *reason = diag.reason;
        return Verdict::Rejected;
    }
    bool onlySize = true;
    std::string warnings;
    for (const tb::ModelDiagnostic& w : object.warnings) {
        if (!warnings.empty()) warnings += "; ";
        warnings += w.reason;
        onlySize = onlySize && w.reason.rfind("the body's radius", 0) == 0;
    }
    if (reason) *reason = warnings;
    return onlySize ? Verdict::Accepted : Verdict::Warned;
}

int Deliver(const std::string& bytes, char* out, int capacity) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return TBX_ERROR_CONVERT_TOO_LARGE;
    const int needed = static_cast<int>(bytes.size());
    if (out && capacity >= needed) std::memcpy(out, bytes.data(), bytes.size());
    return needed;
}

int Convert(const char* text, int length, int options, char* out, int capacity) {
    if (!text || length < 0 || capacity < 0 || (!out && capacity != 0)) {
        LastReport() = "no conversion: a NULL pointer or a negative size\n";
        return TBX_ERROR_ARGUMENT;
    }
    options &= TBX_CONVERT_KEEP_FACES;
    const std::string_view input(text, static_cast<size_t>(length));
    LastConversion& last = Last();
    try {
        if (!last.valid || last.options != options || last.input != input) {
            last.valid = false;
            tb::convert::ConvertOptions o;
            o.keepFaces = options != 0;
            o.judge = JudgeWithReader;
            tb::convert::ConvertResult result = tb::convert::ConvertModelText(input, o);
            last.report = tb::convert::FormatReport(result);
            last.input.assign(input);
            last.output.swap(result.text);
            last.written = result.written;
            last.options = options;
            last.valid = true;
        }
        LastReport() = last.report;
        if (last.written == 0) return TBX_ERROR_CONVERT_NO_OBJECT;
        return Deliver(last.output, out, capacity);
    } catch (...) {
        last = LastConversion{};
        LastReport().clear();
        return TBX_ERROR_CONVERT_FAILED;
    }
}

}  // namespace

extern "C" {

TB_API int TB_CALL TBX_ConvertModelText(const char* text, int length, char* out, int capacity) {
    return Convert(text, length, 0, out, capacity);
}

TB_API int TB_CALL TBX_ConvertModelTextWith(const char* text, int length, int options, char* out,
                                            int capacity) {
    return Convert(text, length, options, out, capacity);
}

TB_API int TB_CALL TBX_ConvertModelReport(char* out, int capacity) {
    if (capacity < 0 || (!out && capacity != 0)) return TBX_ERROR_ARGUMENT;
    try {
        const std::string& report = LastReport();
        if (report.size() + 1 > static_cast<size_t>(INT_MAX)) return TBX_ERROR_CONVERT_TOO_LARGE;
        const int needed = static_cast<int>(report.size() + 1);
        if (out && capacity >= needed) std::memcpy(out, report.c_str(), report.size() + 1);
        return needed;
    } catch (...) {
        return TBX_ERROR_CONVERT_FAILED;
    }
}

}  // extern "C"
