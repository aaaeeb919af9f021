// The loose reader works line by line and counts braces outside quoted
// names, except in binary data, which it steps over by its byte count.
#include "convert/loose_model.h"

#include <cmath>
#include <cstring>

#include "convert/float_text.h"
#include "convert/loose_text.h"

namespace tb::convert {

namespace {

// Bounds the stored points, the stored faces and the corner indices, so all of them fit in 32
// bits.
constexpr int32_t kMaxPoints = 1 << 24;  // far beyond any modelled object

// Notes for the report, each once and a few at most.
void AddNote(LooseObject& object, std::string note) {
    for (const std::string& n : object.notes) {
        if (n == note) return;
    }
    // Past sixteen notes a new one is silently dropped.
    if (object.notes.size() < 16) object.notes.push_back(std::move(note));
}

// Expects the left side already trimmed. Accepts "Object" alone, before a blank or directly before
// a quote; "Objects" is not a header.
bool IsObjectHeader(std::string_view trimmed) {
    return StartsWith(trimmed, "Object") &&
           (trimmed.size() == 6 || IsBlank(trimmed[6]) || trimmed[6] == '"');
}

// "Vector B [" followed by B bytes and "]". Reads the bytes into *data and
// moves the cursor past the rest of the "]" line. The bytes start right
// after "[" or after the line ending that follows it, whichever is
// followed by "]" after B bytes (the line ending first).
bool IsBinaryLine(std::string_view line, int64_t* bytes, size_t* bracket) {
    std::string_view t = TrimLeft(line);
    if (!StartsWithWord(t, "Vector")) return false;
    // Searched in the untrimmed line, because callers add this offset to the line's start to get a
    // position in the whole text.
    size_t open = line.find('[');
    if (open == std::string_view::npos) return false;
    std::vector<std::string_view> w = Words(line.substr(0, open));
    // The count is the word after "Vector". Its sign is not checked here; ReadBinary refuses a
    // negative one.
    if (w.size() < 2 || !ReadInt(w[1], bytes)) return false;
    *bracket = open;
    return true;
}

// Here bracket is an offset in the whole text. When the result is false, neither the cursor nor
// *data has changed, so the caller can go on treating the line as ordinary text.
bool ReadBinary(LineCursor& cursor, size_t bracket, int64_t bytes, std::string_view* data) {
    std::string_view text = cursor.Text();
    // Compared in 64 bits before the cast, so a huge count cannot wrap to a small one where size_t
    // is narrower.
    if (bytes < 0 || static_cast<uint64_t>(bytes) >= text.size()) return false;
    const size_t n = static_cast<size_t>(bytes);
    auto closesAt = [&](size_t start) {
        // Written with a subtraction because start + n could overflow; the first test keeps the
        // subtraction from wrapping.
        return start <= text.size() && n < text.size() - start && text[start + n] == ']';
    };
    size_t s0 = bracket + 1;
    size_t s1 = std::string_view::npos;
    if (s0 + 1 < text.size() && text[s0] == '\r' && text[s0 + 1] == '\n') s1 = s0 + 2;
    else if (s0 < text.size() && text[s0] == '\n') s1 = s0 + 1;
    size_t start = std::string_view::npos;
    // Example with B = 3: in "[", newline, "abc]" the data starts after the newline. In "[",
    // newline, "ab]" that start finds no "]" three bytes on, so the newline itself counts as the
    // first data byte.
    if (s1 != std::string_view::npos && closesAt(s1)) start = s1;
    else if (closesAt(s0)) start = s0;
    if (start == std::string_view::npos) return false;
    *data = text.substr(start, n);
    cursor.MoveTo(start + n + 1);
    cursor.NextLine();  // the rest of the "]" line
    return true;
}

// Steps over a block whose opening line left depth open braces.
void SkipBlock(LineCursor& cursor, int32_t depth, bool* closed) {
    // *closed is written just when the text ends inside the block, so a caller can pass a flag
    // that is already set and have it keep its value on success.
    while (depth > 0) {
        if (cursor.AtEnd()) {
            *closed = false;
            return;
        }
        size_t lineStart = 0;
        std::string_view line = cursor.NextLine(&lineStart);
        int64_t bytes = 0;
        size_t bracket = 0;
        std::string_view data;
        // Tried before counting braces, since raw bytes may happen to equal a brace. If the byte
        // count does not fit, the line is counted as text.
        if (IsBinaryLine(line, &bytes, &bracket) &&
            ReadBinary(cursor, lineStart + bracket, bytes, &data)) {
            continue;
        }
        depth += BraceBalance(line);
    }
}

std::string Describe(const char* what, int64_t n) { return std::string(what) + std::to_string(n); }

// Walks a counted block ("vertex N {" or "face N {") to its closing "}":
// blank lines are skipped, nested blocks left out, every other line goes
// to readLine, and a count that differs from the items listed is noted.
template <class Items, class ReadLine>
void WalkCountedBlock(LineCursor& cursor, std::string_view header, LooseObject& object,
                      const char* what, const Items& items, ReadLine readLine) {
    std::vector<std::string_view> w = Words(header);
    // -1 stands for a count that is absent or unreadable, and then no mismatch is noted.
    int64_t declared = -1;
    if (w.size() >= 2 && !ReadInt(w[1], &declared)) declared = -1;
    while (!cursor.AtEnd()) {
        std::string_view t = Trim(cursor.NextLine());
        if (t.empty()) continue;
        // A line that begins with "}" ends the block, whatever follows it on the line.
        if (t[0] == '}') {
            // items refers to the list readLine fills, so its size here is what was really stored.
            // "vertex 8 {" with seven good lines gives "the vertex block says 8 but lists 7".
            if (declared >= 0 && declared != static_cast<int64_t>(items.size())) {
                AddNote(object, std::string("the ") + what + " block says " +
                                    std::to_string(declared) + " but lists " +
                                    std::to_string(items.size()));
            }
            return;
        }
        if (BraceBalance(t) > 0) {
            SkipBlock(cursor, BraceBalance(t), &object.closed);
            continue;
        }
        readLine(t);
    }
    // The text ended before the closing brace; ReadObject stops when it sees this flag down.
    object.closed = false;
}

void ReadVertexBlock(LineCursor& cursor, std::string_view header, LooseObject& object) {
    // Counts the lines handed over, bad ones included, from 0. The fault therefore names a line of
    // the block, not a point index.
    int64_t lineNo = 0;
    WalkCountedBlock(cursor, header, object, "vertex", object.points, [&](std::string_view t) {
        std::vector<std::string_view> n = Words(t);
        Point3 p;
        // Words after the third are ignored. A bad line adds no point, and the first fault found
        // is the one kept.
        if (n.size() < 3 || !ReadReal(n[0], &p.x) || !ReadReal(n[1], &p.y) ||
            !ReadReal(n[2], &p.z)) {
            if (object.fault.empty()) {
                object.fault = Describe("vertex line ", lineNo) + " is not three numbers";
            }
        } else if (object.points.size() < static_cast<size_t>(kMaxPoints)) {
            object.points.push_back(p);
            // Keeps three texts per point, in step with points: the texts of point i start at
            // coordinates[3 * i]. The modeller's own spelling is kept, not the parsed value.
            for (int k = 0; k < 3; ++k) object.coordinates.emplace_back(n[static_cast<size_t>(k)]);
        } else if (object.fault.empty()) {
            object.fault = "more than " + std::to_string(kMaxPoints) + " vertices";
        }
        ++lineNo;
    });
}

// Assembles the bits from single bytes, so neither the machine's byte order nor the alignment of b
// matters. Bytes 00 00 80 3f give 1.0. Four bytes must be readable at b.
float LittleEndianFloat(const unsigned char* b) {
    uint32_t bits = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                    (uint32_t{b[3]} << 24);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// BVertex N { Vector B [ B bytes: N x (x, y, z) little-endian floats ] ... }
void ReadBinaryVertices(LineCursor& cursor, std::string_view header, LooseObject& object) {
    std::vector<std::string_view> w = Words(header);
    int64_t declared = -1;
    if (w.size() >= 2 && !ReadInt(w[1], &declared)) declared = -1;
    bool gotData = false;
    // The caller has checked that the header opens a brace, so the loop starts at depth 1 or more.
    int32_t depth = BraceBalance(header);
    while (depth > 0) {
        if (cursor.AtEnd()) {
            object.closed = false;
            break;
        }
        size_t lineStart = 0;
        std::string_view line = cursor.NextLine(&lineStart);
        int64_t bytes = 0;
        size_t bracket = 0;
        // The first vector that can be read at the block's own level supplies the points; later or
        // deeper ones are stepped over further down.
        if (depth == 1 && !gotData && IsBinaryLine(line, &bytes, &bracket)) {
            std::string_view data;
            if (!ReadBinary(cursor, lineStart + bracket, bytes, &data)) {
                if (object.fault.empty()) {
                    object.fault = "the binary vertex chunk's byte count " +
                                   std::to_string(bytes) + " does not match its data";
                }
                continue;
            }
            gotData = true;
            // A vertex takes 12 bytes and a remainder is ignored. Example: 40 bytes hold 3
            // vertices, so a declared 4 yields 3 and a note, while a declared 2 yields 2 and a
            // note.
            int64_t count = static_cast<int64_t>(data.size() / 12);
            if (declared >= 0 && declared < count) count = declared;
            if (declared >= 0 && declared * 12 != static_cast<int64_t>(data.size())) {
                AddNote(object, "the binary vertex chunk says " + std::to_string(declared) +
                                       " vertices but holds " + std::to_string(data.size()) +
                                       " bytes; read " + std::to_string(count));
            }
            if (count > kMaxPoints) count = kMaxPoints;
            const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data());
            for (int64_t i = 0; i < count; ++i, b += 12) {
                Point3 p{LittleEndianFloat(b), LittleEndianFloat(b + 4), LittleEndianFloat(b + 8)};
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    if (object.fault.empty()) {
                        object.fault = Describe("binary vertex ", i) + " is not a finite number";
                    }
                    // Replaced by the origin rather than skipped, so the vertices after it keep
                    // their indices. It also meets FloatText's need for finite input.
                    p = {};
                }
                // Judged from the printed text, as reading the result again
                // would judge it.
                const float c[3] = {p.x, p.y, p.z};
                float* back[3] = {&p.x, &p.y, &p.z};
                for (int k = 0; k < 3; ++k) {
                    object.coordinates.push_back(FloatText(c[k]));
                    // back points into p, so this overwrites the component with what its text
                    // reads as, before the point is stored.
                    ReadReal(object.coordinates.back(), back[k]);
                }
                object.points.push_back(p);
            }
            continue;
        }
        int32_t balance = BraceBalance(line);
        if (depth == 1 && balance > 0) {
            std::vector<std::string_view> n = Words(line);
            // An empty word list counts as known, which keeps n[0] from being read in the loop and
            // in the line after it.
            bool known = n.empty();
            for (const std::string& b : object.skippedBlocks) known = known || b == n[0];
            if (!known && object.skippedBlocks.size() < 16) object.skippedBlocks.emplace_back(n[0]);
        }
        // Steps over binary data that is not wanted, so its bytes are not counted as braces.
        if (IsBinaryLine(line, &bytes, &bracket)) {
            std::string_view data;
            if (ReadBinary(cursor, lineStart + bracket, bytes, &data)) continue;
        }
        depth += balance;
    }
    // Set only without an earlier fault, so a byte count mismatch keeps its more precise message.
    if (!gotData && object.fault.empty()) object.fault = "the binary vertex chunk holds no data";
}

// "n V(i ...) M(m) UV(u v ...) COL(...)": attributes in any order.
LooseFace ReadFaceLine(std::string_view t) {
    // Example: "3 V(0 1 2) M(1)" gives declaredCorners 3, corners 0, 1, 2 and material 1. A line
    // that cannot be parsed still returns a face, marked unreadable.
    LooseFace face;
    size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    int64_t declared = 0;
    // The line must begin with a digit, and the limit keeps the count within 32 bits.
    if (i == 0 || !ReadInt(t.substr(0, i), &declared) || declared > 1000000) {
        face.readable = false;
        return face;
    }
    // Kept beside the corner list and not compared with it here.
    face.declaredCorners = static_cast<int32_t>(declared);
    bool sawCorners = false;
    while (i < t.size()) {
        while (i < t.size() && IsBlank(t[i])) ++i;
        size_t nameBegin = i;
        while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z') ||
                                t[i] == '_')) {
            ++i;
        }
        // Tested before t[i] is read below. Trailing blanks, or a last word without a bracket, end
        // the line without making it unreadable.
        if (i == t.size()) break;
        std::string_view name = t.substr(nameBegin, i - nameBegin);
        if (name.empty() || t[i] != '(') {
            face.readable = false;
            return face;
        }
        // The first ")" closes the group; groups do not nest.
        size_t close = t.find(')', i);
        if (close == std::string_view::npos) {
            face.readable = false;
            return face;
        }
        std::vector<std::string_view> values = Words(t.substr(i + 1, close - i - 1));
        i = close + 1;
        if (name == "V") {
            sawCorners = true;
            for (std::string_view v : values) {
                int64_t k = 0;
                // Only the range is checked; whether such a point exists cannot be told here, as
                // the function does not see the object's points.
                if (!ReadInt(v, &k) || k < 0 || k >= kMaxPoints) {
                    face.readable = false;
                    return face;
                }
                face.corners.push_back(static_cast<int32_t>(k));
            }
        } else if (name == "M") {
            int64_t m = 0;
            // A material that is not one number in range is ignored, and the face stays readable.
            if (values.size() == 1 && ReadInt(values[0], &m) && m >= 0 && m < 1000000) {
                face.material = static_cast<int32_t>(m);
            }
        } else if (name == "UV") {
            // A second UV group replaces the first, whereas a second V group adds to the corners.
            face.uv.clear();
            for (std::string_view v : values) {
                float u = 0.0f;
                const bool usable = ReadReal(v, &u) && std::isfinite(u);
                // An unusable value becomes "0" instead of being dropped, so the values after it
                // keep their places in the u, v pairs.
                face.uv.push_back(usable ? std::string(v) : std::string("0"));
            }
        }
    }
    // An empty "V()" passes this test and leaves a face with no corners.
    if (!sawCorners) face.readable = false;
    return face;
}

void ReadFaceBlock(LineCursor& cursor, std::string_view header, LooseObject& object) {
    WalkCountedBlock(cursor, header, object, "face", object.faces, [&](std::string_view t) {
        // Unreadable faces are stored too, so a face's index still matches its line in the block.
        // Past the limit, lines are dropped.
        if (object.faces.size() < static_cast<size_t>(kMaxPoints)) {
            object.faces.push_back(ReadFaceLine(t));
        }
    });
}

// The caller passes a trimmed, non-empty line, so w[0] exists. A mirror setting with a missing or
// out-of-range value is dropped and the object's current value stays; unknown lines are kept whole
// as attributes.
void ReadAttribute(std::string_view t, LooseObject& object) {
    std::vector<std::string_view> w = Words(t);
    int64_t n = 0;
    float f = 0.0f;
    if (w[0] == "mirror") {
        if (w.size() >= 2 && ReadInt(w[1], &n) && n >= 0 && n <= 2) object.mirror = static_cast<int32_t>(n);
    } else if (w[0] == "mirror_axis") {
        if (w.size() >= 2 && ReadInt(w[1], &n) && n >= 0 && n <= 7) object.mirrorAxis = static_cast<int32_t>(n);
    } else if (w[0] == "mirror_dis") {
        if (w.size() >= 2 && ReadReal(w[1], &f) && std::isfinite(f) && f >= 0.0f) object.mirrorDistance = f;
    } else {
        object.attributes.emplace_back(t);
    }
}

LooseObject ReadObject(LineCursor& cursor, std::string_view header, size_t begin) {
    LooseObject object;
    object.begin = begin;
    object.name = std::string(QuotedName(header));
    int32_t opened = BraceBalance(header);
    if (opened <= 0) {
        // "Object "name"" with its brace on the next line.
        size_t back = cursor.Position();
        std::string_view next = Trim(cursor.NextLine());
        // Anything but a lone brace is the first line of the body, so the cursor goes back to read
        // it there.
        if (next != "{") cursor.MoveTo(back);
    }
    while (true) {
        if (cursor.AtEnd()) {
            object.closed = false;
            break;
        }
        size_t lineStart = 0;
        std::string_view line = cursor.NextLine(&lineStart);
        std::string_view t = Trim(line);
        if (t.empty()) continue;
        if (t[0] == '}') break;
        int32_t balance = BraceBalance(t);
        // Catches a closing brace at the end of a line, such as "visible 15 }". The rest of that
        // line is not kept.
        if (balance < 0) break;
        const bool binaryVertices = StartsWithWord(t, "BVertex");
        // The brace must be on the same line; without it the line falls through to the attributes.
        if ((binaryVertices || StartsWithWord(t, "vertex")) && balance > 0) {
            if (object.hasVertexBlock) {
                AddNote(object, "a second vertex chunk was left out");
                // Skipping the whole block keeps its lines from being taken for attributes of the
                // object.
                SkipBlock(cursor, balance, &object.closed);
                continue;
            }
            object.hasVertexBlock = true;
            if (binaryVertices) {
                object.binaryVertices = true;
                ReadBinaryVertices(cursor, t, object);
            } else {
                ReadVertexBlock(cursor, t, object);
            }
        } else if (StartsWithWord(t, "face") && balance > 0) {
            if (object.hasFaceBlock) {
                AddNote(object, "a second face block was left out");
                SkipBlock(cursor, balance, &object.closed);
                continue;
            }
            object.hasFaceBlock = true;
            ReadFaceBlock(cursor, t, object);
        } else if (balance > 0) {
            const std::string name(Words(t)[0]);
            bool known = false;
            // A name is listed once however often its block occurs, and at most sixteen names are
            // kept.
            for (const std::string& b : object.skippedBlocks) known = known || b == name;
            if (!known && object.skippedBlocks.size() < 16) object.skippedBlocks.push_back(name);
            SkipBlock(cursor, balance, &object.closed);
        } else {
            int64_t bytes = 0;
            size_t bracket = 0;
            std::string_view data;
            if (IsBinaryLine(line, &bytes, &bracket)) {
                // The result is not needed: on success the cursor is past the data, on failure it
                // is on the next line, and either way the line is left out.
                ReadBinary(cursor, lineStart + bracket, bytes, &data);
                continue;
            }
            ReadAttribute(t, object);
        }
        // The block readers report the end of the text through this flag.
        if (!object.closed) break;
    }
    // begin and end span the header through the closing line, so the caller can cut out the
    // object's raw text.
    object.end = cursor.Position();
    return object;
}

}  // namespace

// Splits the text into pieces that follow one another without gaps, alternating as needed between
// raw text and objects, so a caller can rebuild the whole file in order.
LooseDocument ReadLooseDocument(std::string_view text) {
    LooseDocument doc;
    size_t firstLf = text.find('\n');
    // The first line ending decides for the document. The test for firstLf > 0 guards the look
    // back by one character.
    doc.crlf = firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r';
    LineCursor cursor(text);
    int32_t depth = 0;
    size_t rawStart = 0;
    // Two objects in a row have nothing between them, and then no empty piece is added.
    auto flush = [&](size_t end) {
        if (end > rawStart) doc.pieces.push_back({false, rawStart, end, -1});
    };
    while (!cursor.AtEnd()) {
        size_t lineStart = 0;
        std::string_view line = cursor.NextLine(&lineStart);
        // An object starts at the first level, or at the start of a line
        // after a chunk that was never closed.
        if ((depth == 0 || StartsWith(line, "Object")) && IsObjectHeader(TrimLeft(line))) {
            depth = 0;
            // The raw text before the object must go in first, or the pieces would be out of
            // order.
            flush(lineStart);
            doc.objects.push_back(ReadObject(cursor, line, lineStart));
            // An object's piece carries just its index; the offsets stay 0 because the object
            // holds its own.
            doc.pieces.push_back({true, 0, 0, static_cast<int32_t>(doc.objects.size()) - 1});
            rawStart = cursor.Position();
            continue;
        }
        int64_t bytes = 0;
        size_t bracket = 0;
        std::string_view data;
        // Data outside objects is stepped over so that its bytes cannot look like braces or a
        // header. It still belongs to the raw piece, as rawStart does not move.
        if (IsBinaryLine(line, &bytes, &bracket) &&
            ReadBinary(cursor, lineStart + bracket, bytes, &data)) {
            continue;
        }
        depth += BraceBalance(line);
        // A stray closing brace must not take the depth below 0, or an indented header after it
        // would no longer be seen as first level.
        if (depth < 0) depth = 0;
    }
    // Adds the text after the last object, or the whole text if there was none.
    flush(text.size());
    return doc;
}

}  // namespace tb::convert
