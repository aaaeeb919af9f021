// The model file reader: a subset of the Metasequoia document format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math/vec3.h"
#include "world/body.h"

namespace tb {

struct ModelFile {
    // Why the file could not be read (then text is empty and there are no
    // objects); empty when it was read.
    std::string readError;
    std::string text;      // every line followed by one line feed
    // Object chunks: "Object" at the start of a line (after optional spaces
    // and tabs) followed by a space.
    int32_t objectCount = 0;
    // Per object chunk: offset of its "Object" keyword in text and the
    // 1-based line it stands on.
    std::vector<size_t> objectStarts;
    std::vector<int32_t> objectLines;
};

struct ModelFace {
    int32_t cornerCount = 0;      // 2 (line face), 3 or 4
    int32_t corners[3] = {};      // first three point indices
    Vec3f normal = {};            // not computed for line faces
    float uv[6] = {};
};


// An error keeps what it names out of the world (an object that is not
// made into a body, a file that cannot be read, a joint file left out). A
// warning names content that is read as written but is almost surely a
// mistake; the bodies are built exactly as without it.
enum class Severity : uint8_t { Error, Warning };

// Why an object was not made into a body, or a warning about the file.
struct ModelDiagnostic {
    int32_t objectIndex = -1;
    int32_t line = 0;  // 1-based line in the file, 0 when not tied to a line
    std::string reason;
    Severity severity = Severity::Error;
};

struct ModelObject {
    int32_t pointCount = 0;
    std::vector<Vec3f> points;    // z negated
    int32_t faceCount = 0;
    std::vector<ModelFace> faces;
    int32_t edgeCount = 0;
    std::vector<EdgePair> edges;  // sharp edges
    // Warnings about the object's lines, in file order (also when the
    // object is rejected after them).
    std::vector<ModelDiagnostic> warnings;
};

// Position of the (n+1)-th occurrence of pattern at or after start, or
// std::string::npos.
size_t NthOccurrence(const std::string& text, const std::string& pattern, size_t start, int32_t n);
// From the first startMarker (included) to the first endMarker at or after
// it (excluded; the end of text when there is none). Empty when
// startMarker does not occur.
std::string SliceFromTo(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker);
// Line n (from 0) without its line feed; the piece after the last line
// feed counts as a line. Empty when there is no such line.
std::string NthLine(const std::string& text, int32_t n);
// Token k of a line cut at single spaces; empty when there is no such token.
std::string NthToken(const std::string& line, int32_t k);
// The C library's atoi/atof rules (atof restricted to digits, a point and
// an exponent), without locale and identical on every platform.
int32_t ParseInt(std::string_view s);
float ParseReal(std::string_view s);

// Reads the file in binary (a carriage return before a line feed is
// dropped, so a file reads the same everywhere). A file that cannot be
// read whole (missing, a directory, no permission, a read error, out of
// memory) gives an empty text, no objects and the reason in readError.
// Never throws.
ModelFile LoadModelFile(const char* path);
// The same from text already in memory (tools, the fuzzer).
ModelFile ModelFileFromText(std::string_view raw);
// Parses object index into out; false (with *diag filled when given) when
// the object does not fit the accepted layout and must not become a body.
// Warnings go to out.warnings.
bool ParseModelObject(const ModelFile& file, int32_t index, ModelObject& out,
                      ModelDiagnostic* diag);
// The reader's last steps on an object whose points and faces are read:
// face normals, then the sharp edges.
void CompleteModelObject(ModelObject& object);
bool IsSmoothEdge(const ModelObject& object, int32_t face, int32_t a, int32_t b);

}  // namespace tb
