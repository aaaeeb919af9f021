// The model file reader. It works by substring search and by cutting lines
// at spaces, like the format's own simple writers; every count and index
// read from the file is checked before it is used, so a malformed object
// is rejected with a diagnostic instead of being read out of bounds.
#include "model/model_file.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "geom/geometry.h"
#include "model/decimal_to_double.h"
#include "platform/file_read.h"

namespace tb {

namespace {

constexpr std::string_view kObjectKeyword = "Object";

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of text between line feeds; the piece after the last line
// feed is a line too (it may be empty).
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    for (;;) {
        size_t lf = text.find('\n', from);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(from));
            return lines;
        }
        lines.push_back(text.substr(from, lf - from));
        from = lf + 1;
    }
}

// Tokens separated by single spaces: two spaces in a row give an empty
// token between them.
std::vector<std::string_view> SplitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t from = 0;
    for (;;) {
        size_t sp = line.find(' ', from);
        if (sp == std::string_view::npos) {
            tokens.push_back(line.substr(from));
            return tokens;
        }
        tokens.push_back(line.substr(from, sp - from));
        from = sp + 1;
    }
}

int32_t CountLineFeeds(std::string_view text) {
    int32_t n = 0;
    for (char c : text) n += (c == '\n');
    return n;
}

// "Object" at the start of a line (after optional spaces and tabs) and
// followed by a space. The bare substring would also count the word
// inside a name or a comment ("ObjectA") and make two bodies of one object.
bool IsObjectKeywordAt(const std::string& text, size_t pos) {
    if (text.compare(pos, kObjectKeyword.size(), kObjectKeyword) != 0) return false;
    size_t after = pos + kObjectKeyword.size();
    if (after >= text.size() || text[after] != ' ') return false;
    for (size_t i = pos; i > 0; --i) {
        char c = text[i - 1];
        if (c == '\n') return true;
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

bool Reject(ModelDiagnostic* diag, int32_t index, int32_t line, std::string reason) {
    if (diag) {
        diag->objectIndex = index;
        diag->line = line;
        diag->reason = std::move(reason);
    }
    return false;
}

void Warn(std::vector<ModelDiagnostic>& warnings, int32_t index, int32_t line,
          std::string reason) {
    warnings.push_back({index, line, std::move(reason), Severity::Warning});
}

bool IsBlank(std::string_view line) {
    for (char c : line) {
        if (!IsCSpace(c)) return false;
    }
    return true;
}

// A number written as nan, inf or hexadecimal: the number rule reads it as
// 0 (or as the digits before the letter), which a writer never means.
bool IsNonDecimalNumber(std::string_view token) {
    size_t i = 0;
    while (i < token.size() && IsCSpace(token[i])) ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    auto startsWith = [&](std::string_view word) {
        if (token.size() - i < word.size()) return false;
        for (size_t k = 0; k < word.size(); ++k) {
            char c = token[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[k]) return false;
        }
        return true;
    };
    return startsWith("nan") || startsWith("inf") || startsWith("0x");
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsCSpace(s.front())) s.remove_prefix(1);
    return s;
}

std::string NumberText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

std::string Quoted(std::string_view s) {
    constexpr size_t kShown = 40;
    std::string out = "\"";
    for (char c : s.substr(0, kShown)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    if (s.size() > kShown) out += "...";
    return out + "\"";
}

// One block ("vertex " or "face "): its lines and the file line of line 0.
struct Block {
    std::vector<std::string_view> lines;
    int32_t firstLine = 0;
    int32_t count = 0;
};

// Finds the block that starts with keyword inside the chunk and reads its
// header count. The block runs up to the next "}" (excluded).
bool ReadBlock(std::string_view chunk, int32_t chunkLine, std::string_view keyword,
               const char* what, Block& block, int32_t index, ModelDiagnostic* diag,
               std::vector<ModelDiagnostic>& warnings) {
    size_t begin = chunk.find(keyword);
    if (begin == std::string_view::npos) {
        return Reject(diag, index, chunkLine,
                      std::string("object has no \"") + std::string(keyword) + "\" block");
    }
    size_t end = chunk.find('}', begin);  // the chunk ends with '}'
    block.lines = SplitLines(chunk.substr(begin, end - begin));
    block.firstLine = chunkLine + CountLineFeeds(chunk.substr(0, begin));
    // The keyword ends in a space, so the header always has a token 1.
    block.count = ParseInt(SplitTokens(block.lines[0])[1]);
    if (block.count < 0) {
        return Reject(diag, index, block.firstLine,
                      std::string(what) + " block count " + std::to_string(block.count) +
                          " is negative");
    }
    // Line 0 is the header; the last piece is the indentation before "}".
    size_t available = block.lines.size() - 1;
    if (static_cast<size_t>(block.count) > available) {
        return Reject(diag, index, block.firstLine,
                      std::string(what) + " block counts " + std::to_string(block.count) +
                          " lines but holds only " + std::to_string(available) +
                          " before its \"}\"");
    }
    // Lines after the counted ones are not read; a count that is too
    // small loses them without a word.
    size_t held = 0;
    for (size_t j = 1; j < block.lines.size(); ++j) held += !IsBlank(block.lines[j]);
    if (held > static_cast<size_t>(block.count)) {
        Warn(warnings, index, block.firstLine,
             std::string(what) + " block counts " + std::to_string(block.count) +
                 (block.count == 1 ? " line" : " lines") + " but holds " + std::to_string(held) +
                 "; the lines after line " +
                 std::to_string(block.firstLine + block.count) + " are ignored");
    }
    return true;
}

bool IsFinite(float v) { return std::isfinite(v); }

bool ReadPoints(const Block& block, ModelObject& out, int32_t index, ModelDiagnostic* diag) {
    std::vector<ModelDiagnostic>& warnings = out.warnings;
    out.pointCount = block.count;
    out.points.resize(static_cast<size_t>(block.count));
    for (int32_t j = 1; j <= block.count; ++j) {
        std::string_view line = block.lines[static_cast<size_t>(j)];
        std::vector<std::string_view> t = SplitTokens(line);
        int32_t fileLine = block.firstLine + j;
        if (t.size() < 3) {
            return Reject(diag, index, fileLine,
                          "vertex line " + Quoted(line) + " has fewer than three numbers");
        }
        for (size_t k = 0; k < 3; ++k) {
            if (IsNonDecimalNumber(t[k])) {
                Warn(warnings, index, fileLine,
                     "vertex " + std::to_string(j - 1) + " has the number " + Quoted(Trimmed(t[k])) +
                         ", which is not decimal and is read as " +
                         NumberText(ParseReal(t[k])));
                break;
            }
        }
        Vec3f p = {ParseReal(t[0]), ParseReal(t[1]), -ParseReal(t[2])};
        if (!IsFinite(p.x) || !IsFinite(p.y) || !IsFinite(p.z)) {
            return Reject(diag, index, fileLine,
                          "vertex " + std::to_string(j - 1) +
                              " does not fit a 32-bit float (coordinate too large)");
        }
        out.points[static_cast<size_t>(j - 1)] = p;
    }
    return true;
}

bool ReadFaceCorners(std::string_view line, int32_t fileLine, int32_t pointCount, ModelFace& face,
                     int32_t index, ModelDiagnostic* diag, std::vector<ModelDiagnostic>& warnings) {
    if (line.size() < 3) {
        return Reject(diag, index, fileLine, "face line " + Quoted(line) + " is too short");
    }
    face.cornerCount = ParseInt(line.substr(2, 1));
    if (face.cornerCount < 2 || face.cornerCount > 4) {
        return Reject(diag, index, fileLine,
                      "face line " + Quoted(line) + " has corner count " +
                          std::to_string(face.cornerCount) + "; only 2, 3 or 4 are read");
    }
    // Two indentation characters, then the count digit, a space, "V(".
    if (line.size() < 6) {
        return Reject(diag, index, fileLine, "face line " + Quoted(line) + " is too short");
    }
    std::string_view rest = line.substr(6);
    size_t close = rest.find(')');
    if (close == std::string_view::npos) {
        return Reject(diag, index, fileLine,
                      "face line " + Quoted(line) + " has no \")\" after its corner indices");
    }
    std::vector<std::string_view> t = SplitTokens(rest.substr(0, close));
    size_t used = face.cornerCount == 2 ? 2 : 3;
    if (t.size() < used) {
        return Reject(diag, index, fileLine,
                      "face line " + Quoted(line) + " lists fewer than " + std::to_string(used) +
                          " corner indices");
    }
    size_t listed = 0;
    for (std::string_view token : t) listed += !token.empty();
    if (listed > static_cast<size_t>(face.cornerCount)) {
        Warn(warnings, index, fileLine,
             "face line " + Quoted(line) + " lists " + std::to_string(listed) +
                 " corner indices for its corner count " + std::to_string(face.cornerCount) +
                 "; the extra ones are ignored");
    }
    for (size_t c = 0; c < used; ++c) {
        int32_t v = ParseInt(t[c]);
        if (v < 0 || v >= pointCount) {
            return Reject(diag, index, fileLine,
                          "face corner index " + std::to_string(v) + " is outside 0 ... " +
                              std::to_string(pointCount - 1));
        }
        face.corners[c] = v;
    }
    return true;
}

// The texture coordinates after "UV(": the first ")" that remains is
// removed, then the first six numbers are read.
bool ReadFaceUV(std::string_view line, int32_t fileLine, ModelFace& face, int32_t index,
                ModelDiagnostic* diag, std::vector<ModelDiagnostic>& warnings) {
    size_t at = line.find("UV(");
    if (at == std::string_view::npos) return true;  // no coordinates: left at zero
    std::string rest(line.substr(at + 3));
    size_t close = rest.find(')');
    if (close != std::string::npos) rest.erase(close, 1);
    std::vector<std::string_view> t = SplitTokens(rest);
    if (t.size() < 6) {
        return Reject(diag, index, fileLine,
                      "face line " + Quoted(line) + " has fewer than six texture coordinates");
    }
    for (size_t k = 0; k < 6; ++k) {
        if (IsNonDecimalNumber(t[k])) {
            Warn(warnings, index, fileLine,
                 "face line " + Quoted(line) + " has the texture coordinate " + Quoted(Trimmed(t[k])) +
                     ", which is not decimal and is read as " +
                     NumberText(ParseReal(t[k])));
            break;
        }
    }
    for (size_t k = 0; k < 6; ++k) {
        face.uv[k] = ParseReal(t[k]);
        if (!IsFinite(face.uv[k])) {
            return Reject(diag, index, fileLine,
                          "texture coordinate does not fit a 32-bit float");
        }
    }
    return true;
}

bool ReadFaces(const Block& block, ModelObject& out, int32_t index, ModelDiagnostic* diag) {
    out.faceCount = block.count;
    out.faces.assign(static_cast<size_t>(block.count), ModelFace{});
    bool hasUV = false;
    for (int32_t j = 1; j <= block.count && !hasUV; ++j) {
        hasUV = block.lines[static_cast<size_t>(j)].find("UV(") != std::string_view::npos;
    }
    for (int32_t j = 1; j <= block.count; ++j) {
        std::string_view line = block.lines[static_cast<size_t>(j)];
        ModelFace& face = out.faces[static_cast<size_t>(j - 1)];
        int32_t fileLine = block.firstLine + j;
        if (!ReadFaceCorners(line, fileLine, out.pointCount, face, index, diag, out.warnings)) {
            return false;
        }
        // Line faces' coordinates are never used.
        if (hasUV && face.cornerCount != 2 &&
            !ReadFaceUV(line, fileLine, face, index, diag, out.warnings)) {
            return false;
        }
    }
    return true;
}

void ComputeNormals(ModelObject& object) {
    for (ModelFace& f : object.faces) {
        if (f.cornerCount == 2) continue;
        const Vec3f* p = object.points.data();
        f.normal = FaceNormal(p[f.corners[0]], p[f.corners[1]], p[f.corners[2]]);
    }
}

bool SameEdge(const EdgePair& e, int32_t a, int32_t b) {
    return (e.a == a && e.b == b) || (e.a == b && e.b == a);
}

bool FaceHasEdge(const ModelFace& f, int32_t a, int32_t b) {
    const int32_t* c = f.corners;
    return SameEdge({c[0], c[1]}, a, b) || SameEdge({c[1], c[2]}, a, b) ||
           SameEdge({c[2], c[0]}, a, b);
}

// The list starts with room for 4 x pointCount pairs and grows when a mesh
// has more sharp edges than that, so no edge is ever dropped.
void FindSharpEdges(ModelObject& object) {
    object.edges.clear();
    object.edges.reserve(static_cast<size_t>(object.pointCount) * 4);
    for (int32_t i = 0; i < object.faceCount; ++i) {
        const ModelFace& f = object.faces[static_cast<size_t>(i)];
        if (f.cornerCount == 2) continue;
        const EdgePair sides[3] = {{f.corners[0], f.corners[1]},
                                   {f.corners[1], f.corners[2]},
                                   {f.corners[2], f.corners[0]}};
        for (const EdgePair& e : sides) {
            if (IsSmoothEdge(object, i, e.a, e.b)) continue;
            bool known = false;
            for (const EdgePair& k : object.edges) {
                if (SameEdge(k, e.a, e.b)) {
                    known = true;
                    break;
                }
            }
            if (!known) object.edges.push_back(e);
        }
    }
    object.edgeCount = static_cast<int32_t>(object.edges.size());
}

}  // namespace

size_t NthOccurrence(const std::string& text, const std::string& pattern, size_t start,
                     int32_t n) {
    if (pattern.empty() || n < 0) return std::string::npos;
    size_t pos = text.find(pattern, start);
    for (int32_t k = 0; k < n && pos != std::string::npos; ++k) {
        pos = text.find(pattern, pos + 1);
    }
    return pos;
}

std::string SliceFromTo(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker) {
    size_t begin = text.find(startMarker);
    if (begin == std::string::npos) return {};
    size_t end = text.find(endMarker, begin);
    if (end == std::string::npos) end = text.size();
    return text.substr(begin, end - begin);
}

std::string NthLine(const std::string& text, int32_t n) {
    if (n < 0) return {};
    std::vector<std::string_view> lines = SplitLines(text);
    if (static_cast<size_t>(n) >= lines.size()) return {};
    return std::string(lines[static_cast<size_t>(n)]);
}

std::string NthToken(const std::string& line, int32_t k) {
    if (k < 0) return {};
    std::vector<std::string_view> tokens = SplitTokens(line);
    if (static_cast<size_t>(k) >= tokens.size()) return {};
    return std::string(tokens[static_cast<size_t>(k)]);
}

// Leading white space, an optional sign, decimal digits. Out-of-range
// values saturate at the 32-bit limits.
int32_t ParseInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Leading white space, then the longest prefix of the form
// [sign][digits][.digits][(e|E)[sign]digits] with at least one mantissa
// digit, converted correctly rounded to double and then to float. "inf",
// "nan" and hexadecimal forms do not fit and read as 0 (or as the digits
// before the letter), the same on every C runtime.
float ParseReal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The longest number prefix, correctly rounded to double (too large is
    // infinity, too small zero, as atof gives them), then to float.
    const double value = DecimalToDouble(s.substr(i));
    float f = static_cast<float>(value);
    return negative ? -f : f;
}

ModelFile ModelFileFromText(std::string_view raw) {
    ModelFile file;
    file.text.reserve(raw.size() + 1);
    size_t from = 0;
    while (from < raw.size()) {
        size_t lf = raw.find('\n', from);
        size_t end = lf == std::string_view::npos ? raw.size() : lf;
        size_t cut = end;
        if (lf != std::string_view::npos && cut > from && raw[cut - 1] == '\r') --cut;
        file.text.append(raw.substr(from, cut - from));
        file.text += '\n';
        from = end + 1;
    }
    int32_t line = 1;
    for (size_t pos = 0; pos < file.text.size(); ++pos) {
        if (file.text[pos] == '\n') {
            ++line;
        } else if (file.text[pos] == 'O' && IsObjectKeywordAt(file.text, pos)) {
            file.objectStarts.push_back(pos);
            file.objectLines.push_back(line);
        }
    }
    file.objectCount = static_cast<int32_t>(file.objectStarts.size());
    return file;
}

ModelFile LoadModelFile(const char* path) {
    ModelFile file;
    try {
        std::string raw;
        std::string reason;
        if (!ReadWholeFile(path, &raw, &reason)) {
            file.readError = std::move(reason);
            return file;
        }
        file = ModelFileFromText(raw);
    } catch (const std::bad_alloc&) {
        file = ModelFile{};
        file.readError = "out of memory";
    }
    return file;
}

bool ParseModelObject(const ModelFile& file, int32_t index, ModelObject& out,
                      ModelDiagnostic* diag) {
    out = ModelObject{};
    if (index < 0 || index >= file.objectCount) {
        return Reject(diag, index, 0, "no object with this index");
    }
    const std::string& text = file.text;
    const size_t start = file.objectStarts[static_cast<size_t>(index)];
    const int32_t objectLine = file.objectLines[static_cast<size_t>(index)];
    const size_t limit = index + 1 < file.objectCount
                             ? file.objectStarts[static_cast<size_t>(index) + 1]
                             : text.size();
    // The chunk ends at the third "}": vertex block, face block, object.
    // The braces must belong to this object, not to the next one.
    size_t close = start;
    for (int32_t k = 0; k < 3; ++k) {
        close = text.find('}', k == 0 ? start : close + 1);
        if (close == std::string::npos || close >= limit) {
            return Reject(diag, index, objectLine,
                          "object is not closed: its vertex block, face block and object need "
                          "three \"}\" before the next object or the end of the file");
        }
    }
    std::string_view chunk = std::string_view(text).substr(start, close - start + 1);
    const std::string_view header = chunk.substr(0, chunk.find('\n'));
    if (header.find('{') == std::string_view::npos) {
        Warn(out.warnings, index, objectLine,
             "object line " + Quoted(header) + " has no \"{\": the object's blocks are read "
             "from the next lines");
    }

    Block vertexBlock;
    if (!ReadBlock(chunk, objectLine, "vertex ", "vertex", vertexBlock, index, diag, out.warnings)) {
        return false;
    }
    if (!ReadPoints(vertexBlock, out, index, diag)) return false;
    Block faceBlock;
    if (!ReadBlock(chunk, objectLine, "face ", "face", faceBlock, index, diag, out.warnings)) {
        return false;
    }
    if (!ReadFaces(faceBlock, out, index, diag)) return false;
    CompleteModelObject(out);
    return true;
}

void CompleteModelObject(ModelObject& object) {
    ComputeNormals(object);
    FindSharpEdges(object);
}

bool IsSmoothEdge(const ModelObject& object, int32_t face, int32_t a, int32_t b) {
    const ModelFace& fi = object.faces[static_cast<size_t>(face)];
    for (int32_t j = 0; j < object.faceCount; ++j) {
        if (j == face) continue;
        const ModelFace& fj = object.faces[static_cast<size_t>(j)];
        if (fj.cornerCount == 2) continue;
        if (FaceHasEdge(fj, a, b) && FastDistance(fi.normal, fj.normal) < 0.1f) return true;
    }
    return false;
}

}  // namespace tb
