/*
 * Explains, from an object's text alone, why the reader rejected it or what the reader dropped
 * from it. ShapeOf scans the lines once, tracking brace depth, and gathers the facts into a Shape;
 * RejectCauses and AcceptedLosses each make their own Shape and turn its facts into sentences.
 * PrintCauses cuts the object's text out of the model file, picks one of the two and prints the
 * result. The scan keeps views into that text, so the text must outlive them.
 */
#include "reject_cause.h"

#include <cstdio>
#include <cstdlib>

namespace tumbrel_inspect {

namespace {

struct Line {
    std::string_view raw;      // without its line feed
    std::string_view trimmed;  // without leading and trailing blanks
};

// Counting the carriage return as blank makes lines ending in CR LF trim to the same text as lines
// ending in LF.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Empty lines are kept, but a final line feed adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t lf = text.find('\n', from);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view raw = text.substr(from, end - from);
        size_t a = 0, b = raw.size();
        while (a < b && Blank(raw[a])) ++a;
        while (b > a && Blank(raw[b - 1])) --b;
        lines.push_back({raw, raw.substr(a, b - a)});
        // For a last line without a line feed this goes one past the size, which ends the loop.
        from = end + 1;
    }
    return lines;
}

// Also stops at a brace, so "face{" and "face 12 {" both give "face".
std::string_view FirstWord(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && !Blank(s[n]) && s[n] != '{') ++n;
    return s.substr(0, n);
}

// Gives -1 when there is no leading digit, so that a missing number differs from 0. The bound on n
// stops the loop before an int can overflow: the largest result is 999999.
int LeadingNumber(std::string_view s) {
    int n = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000; ++i) n = n * 10 + (s[i] - '0');
    return i == 0 ? -1 : n;
}

// The object's blocks at its first level, in order, and its face lines.
struct Shape {
    // The order matters: RejectCauses compares the first two entries.
    std::vector<std::string> blocks;
    std::vector<Line> faceLines;
    bool nameHasBrace = false;
    int mirror = 0;
};

Shape ShapeOf(std::string_view objectText) {
    Shape s;
    std::vector<Line> lines = Lines(objectText);
    if (lines.empty()) return s;
    std::string_view head = lines[0].trimmed;
    size_t q0 = head.find('"');
    size_t q1 = q0 == std::string_view::npos ? q0 : head.find('"', q0 + 1);
    if (q1 != std::string_view::npos) {
        std::string_view name = head.substr(q0 + 1, q1 - q0 - 1);
        s.nameHasBrace = name.find_first_of("{}") != std::string_view::npos;
    }
    // The object's own first line has already opened level 1, which is why the loop starts at the
    // second line.
    int depth = 1;
    bool inFaces = false;
    bool inBinary = false;
    for (size_t i = 1; i < lines.size() && depth > 0; ++i) {
        std::string_view t = lines[i].trimmed;
        if (inBinary) {
            // Binary bytes are not lines; they end with the "]" line.
            inBinary = t.empty() || t.back() != ']';
            continue;
        }
        if (t.empty()) continue;
        if (FirstWord(t) == "Vector" && t.find('[') != std::string_view::npos) {
            inBinary = t.back() != ']';
            continue;
        }
        const bool opens = t.back() == '{';
        if (depth == 1 && opens) {
            s.blocks.emplace_back(FirstWord(t));
            // Set anew at each first-level block, so lines inside another block are not taken for
            // faces.
            inFaces = FirstWord(t) == "face";
        } else if (depth == 2 && inFaces && t[0] != '}') {
            s.faceLines.push_back(lines[i]);
        } else if (depth == 1 && FirstWord(t) == "mirror") {
            // Skips the six letters of "mirror"; atoi passes over the blank, so "mirror 1" gives
            // 1, and a missing number gives 0. The copy to a string supplies the terminating null
            // that a view lacks.
            s.mirror = std::atoi(std::string(t.substr(6)).c_str());
        }
        // Depth changes only after the line is classified: "face 12 {" is seen at level 1 and the
        // lines under it at level 2. The object's closing brace brings depth to 0 and ends the
        // scan.
        if (opens) ++depth;
        if (t[0] == '}') --depth;
    }
    return s;
}

}  // namespace

// The checks are independent, so one object can yield several causes.
std::vector<std::string> RejectCauses(std::string_view objectText) {
    std::vector<std::string> causes;
    const Shape s = ShapeOf(objectText);
    if (s.nameHasBrace) {
        causes.push_back("its name holds a \"{\" or \"}\" byte (the second byte of some Shift-JIS "
                         "characters), which the reader counts as a brace");
    }
    bool hasGeometry = false;
    for (const std::string& b : s.blocks) hasGeometry = hasGeometry || b == "vertex" || b == "BVertex" || b == "face";
    if (!hasGeometry) {
        causes.push_back("it has no vertices and no faces: an empty (grouping) object, which makes "
                         "no body");
    }
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        if (s.blocks[i] == "BVertex") {
            causes.push_back("its vertices are in a binary BVertex chunk; the reader reads only a "
                             "text \"vertex\" block");
        }
    }
    // Applies only when vertex is the first block: the order vertex, uv, face names uv, while
    // vertex, face, uv gives no cause.
    if (!s.blocks.empty() && s.blocks[0] == "vertex" && s.blocks.size() > 1 &&
        s.blocks[1] != "face") {
        causes.push_back("a \"" + s.blocks[1] +
                         "\" block stands between the vertex and face blocks, so the third \"}\" "
                         "closes the object before its faces");
    }
    int ngons = 0, badIndent = 0, maxCorners = 0;
    bool seenLine = false, lineFirst = false;
    for (const Line& l : s.faceLines) {
        const int n = LeadingNumber(l.trimmed);
        if (n >= 5) ++ngons;
        if (n > maxCorners) maxCorners = n;
        // seenLine stays set, so corner counts 2, 3 raise lineFirst, while 3, 2 do not.
        if (n == 2) seenLine = true;
        else if (n >= 3 && seenLine) lineFirst = true;
        // Measured on the raw line, since trimming removes the indent. Characters are counted, not
        // columns: two tabs give 2, eight spaces give 8.
        const size_t first = l.raw.find_first_not_of(" \t\r");
        const size_t indent = first == std::string_view::npos ? l.raw.size() : first;
        // Lines without a leading number are left out of this count.
        if (n >= 0 && indent != 2) ++badIndent;
    }
    if (ngons > 0) {
        causes.push_back(std::to_string(ngons) + " face" + (ngons == 1 ? "" : "s") +
                         " of 5 or more corners (up to " + std::to_string(maxCorners) +
                         "); the reader reads 2, 3 or 4");
    }
    if (badIndent > 0) {
        causes.push_back(std::to_string(badIndent) + " face line" + (badIndent == 1 ? "" : "s") +
                         " not indented by exactly two characters (spaces instead of two tabs?), "
                         "so the corner count is not where the reader looks");
    }
    if (lineFirst) {
        causes.push_back("a line face (2 corners) comes before triangles; line faces must be last");
    }
    return causes;
}

std::vector<std::string> AcceptedLosses(std::string_view objectText) {
    std::vector<std::string> losses;
    const Shape s = ShapeOf(objectText);
    int quads = 0;
    // The comparison adds 1 for each 4-corner line and 0 for the others.
    for (const Line& l : s.faceLines) quads += LeadingNumber(l.trimmed) == 4;
    if (quads > 0) {
        losses.push_back(std::to_string(quads) + " face" + (quads == 1 ? "" : "s") +
                         " of 4 corners read as one triangle each (half the quad)");
    }
    if (s.mirror != 0) losses.push_back("its mirror is not applied (half of what the modeller sees)");
    return losses;
}

std::string ConvertSuggestion(const char* path) {
    return std::string("tumbrel-convert ") + path + " OUT.mqo mends this";
}

void PrintCauses(const tb::ModelFile& file, int32_t index, bool rejected, const char* path) {
    // An index outside the file prints nothing and keeps the lookups below in range.
    if (index < 0 || index >= file.objectCount) return;
    // The object's own text: from its keyword to the next object's.
    const size_t start = file.objectStarts[static_cast<size_t>(index)];
    // The last object has no successor, so its text runs to the end of the file.
    const size_t end = index + 1 < file.objectCount
                           ? file.objectStarts[static_cast<size_t>(index) + 1]
                           : file.text.size();
    const std::string_view text = std::string_view(file.text).substr(start, end - start);
    const std::vector<std::string> lines = rejected ? RejectCauses(text) : AcceptedLosses(text);
    for (const std::string& line : lines) {
        std::printf("  %s: %s\n", rejected ? "cause" : "note", line.c_str());
    }
    // Printed once after all the lines, and not at all when nothing was found.
    if (!lines.empty()) std::printf("  %s\n", ConvertSuggestion(path).c_str());
}

}  // namespace tumbrel_inspect
