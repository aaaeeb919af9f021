// Arbitrary bytes as a modeller's file: the converter runs (the first
// byte's low bit chooses --keep-faces), writes into a buffer of exactly the
// size it asked for, and everything it writes is read by the library's
// model reader with every object accepted as a body. The mended output
// converts to itself. The reader warns about nothing in it but the
// body's size (the converter keeps the modeller's scale).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/add_objects.h"
#include "model/model_file.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

// The converted text, or empty when no object could be made.
std::string Convert(const char* data, int size, int options) {
    const int needed = TBX_ConvertModelTextWith(data, size, options, nullptr, 0);
    if (needed < 0) {
        Require(needed == TBX_ERROR_CONVERT_NO_OBJECT);
        return {};
    }
    Require(needed > 0);
    std::vector<char> out(static_cast<size_t>(needed));
    Require(TBX_ConvertModelTextWith(data, size, options, out.data(), needed) == needed);
    const int report = TBX_ConvertModelReport(nullptr, 0);
    Require(report > 1);
    return std::string(out.begin(), out.end());
}

void RequireLoads(const std::string& text) {
    const tb::ModelFile file = tb::ModelFileFromText(text);
    Require(file.objectCount > 0);
    tb::ModelObject object;
    for (int32_t i = 0; i < file.objectCount; ++i) {
        tb::RigitBody body;
        tb::ModelDiagnostic diag;
        Require(tb::MakeBodyFromObject(file, i, {0.0f, 0.0f, 0.0f}, object, body, &diag));
        for (const tb::ModelDiagnostic& w : object.warnings) {
            Require(w.reason.rfind("the body's radius", 0) == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int options = size > 0 && (data[0] & 1) ? TBX_CONVERT_KEEP_FACES : 0;
    const char* text = reinterpret_cast<const char*>(data);
    const std::string out = Convert(text, static_cast<int>(size), options);
    if (out.empty()) return 0;
    RequireLoads(out);
    if (options == 0) {
        const std::string again = Convert(out.data(), static_cast<int>(out.size()), 0);
        Require(again == out);
    }
    return 0;
}
