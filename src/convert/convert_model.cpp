/*
 * Turns a model text into a new one by walking the pieces ReadLooseDocument found, in their input
 * order. Text between objects goes out nearly as it stands. An object is copied unchanged when the
 * options ask for it and the judge accepts it; otherwise it is mended, written into a string of
 * its own and judged again before it joins the output. An object that cannot be mended or is
 * rejected adds no text but still gets a report entry, so FormatReport's numbering follows the
 * objects of the input.
 */
#include "convert/convert_model.h"

#include "convert/loose_model.h"
#include "convert/loose_text.h"
#include "convert/mend.h"
#include "convert/model_writer.h"

namespace tb::convert {

namespace {

std::string Plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Join(const std::vector<std::string>& words) {
    std::string s;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) s += ", ";
        s += words[i];
    }
    return s;
}

// Text outside objects is kept, except lines the reader would take for
// an object's start.
void CopyOutside(std::string& out, std::string_view raw) {
    LineCursor cursor(raw);
    while (!cursor.AtEnd()) {
        size_t start = cursor.Position();
        std::string_view line = cursor.NextLine();
        size_t end = cursor.Position();
        // This test is wider than the loose reader's own header test: a line starting with
        // "Objects" is no header there, yet it is dropped here.
        if (StartsWith(TrimLeft(line), "Object")) continue;
        // Copies the span between the two cursor positions, not the line view, so the line's own
        // ending goes out with it.
        out.append(raw.substr(start, end - start));
    }
}

// Does nothing for an empty output or one already ending in '\n', which covers both line endings
// in use.
void StartLine(std::string& out, std::string_view eol) {
    if (!out.empty() && out.back() != '\n') out += eol;
}

// Appends entries just for what happened. The caller relies on this: a list still empty afterwards
// is reported as "unchanged".
void DescribeChanges(const LooseObject& object, const MendedObject& mesh, bool renamed,
                     std::vector<std::string>& changes) {
    if (object.binaryVertices) changes.push_back("read binary vertices");
    if (!object.skippedBlocks.empty()) {
        changes.push_back("left out blocks " + Join(object.skippedBlocks));
    }
    for (const std::string& note : object.notes) changes.push_back(note);
    if (mesh.facesTriangulated > 0) {
        changes.push_back("triangulated " +
                          Plural(mesh.facesTriangulated, "face", "faces") +
                          " of 4 or more corners into " +
                          Plural(mesh.trianglesFromFaces, "triangle", "triangles"));
    }
    for (const auto& d : mesh.dropped) {
        changes.push_back(d.first + ": " + std::to_string(d.second));
    }
    if (mesh.lineFacesKept > 0) {
        changes.push_back("kept " + Plural(mesh.lineFacesKept, "line face", "line faces") +
                          " (inner points)");
    }
    if (mesh.mirrorCopies > 0) {
        std::string axes;
        // The axis is a bit mask, so 5 (1 + 4) gives "xz".
        if (object.mirrorAxis & 1) axes += 'x';
        if (object.mirrorAxis & 2) axes += 'y';
        if (object.mirrorAxis & 4) axes += 'z';
        std::string what = "added the mirror (" + axes + ", " +
                           Plural(mesh.mirrorCopies, "copy", "copies");
        if (object.mirror == 2) {
            what += ", connected: " + Plural(mesh.mirrorPointsShared, "point", "points") +
                    " shared on the plane";
        }
        changes.push_back(what + ")");
    }
    if (mesh.unusedPointsDropped > 0) {
        changes.push_back("dropped " +
                          Plural(mesh.unusedPointsDropped, "point no face uses",
                                 "points no face uses"));
    }
    if (renamed) changes.push_back("renamed (its name held bytes the reader would misread)");
}

}  // namespace

ConvertResult ConvertModelText(std::string_view input, const ConvertOptions& options) {
    ConvertResult result;
    const LooseDocument doc = ReadLooseDocument(input);
    // The objects written afresh use the ending of the input's first line, even if later lines
    // differ.
    const std::string_view eol = doc.crlf ? "\r\n" : "\n";
    // Enough for thousands of the largest faces; bounds the time a
    // hostile file of concave n-gons can take.
    int64_t triangulationBudget = int64_t{1} << 30;
    std::string& out = result.text;
    out.reserve(input.size() + input.size() / 4 + 64);
    for (const LooseDocument::Piece& piece : doc.pieces) {
        if (!piece.isObject) {
            CopyOutside(out, input.substr(piece.begin, piece.end - piece.begin));
            continue;
        }
        const LooseObject& object = doc.objects[static_cast<size_t>(piece.object)];
        ObjectReport report;
        report.name = object.name;
        StartLine(out, eol);
        const std::string_view raw = input.substr(object.begin, object.end - object.begin);
        std::string reason;
        // Without keepFaces, without a judge, or with an object whose closing brace never came,
        // the verdict is Rejected, which simply sends the object on to mending.
        const Verdict asItIs = options.keepFaces && options.judge && object.closed
                                   ? options.judge(raw, &reason, options.judgeContext)
                                   : Verdict::Rejected;
        if (asItIs == Verdict::Accepted) {
            out.append(raw);
            StartLine(out, eol);
            report.written = true;
            report.changes.push_back("kept as it is");
            if (!reason.empty()) report.changes.push_back("the library warns: " + reason);
            ++result.written;
            result.objects.push_back(std::move(report));
            continue;
        }
        if (asItIs == Verdict::Warned) report.changes.push_back("mended, as the library warns: " + reason);
        // The budget is passed by pointer and declared outside the loop, so it is one allowance
        // for the whole file, not one for each object.
        const MendedObject mesh = MendObject(object, &triangulationBudget);
        // A non-empty leftOut is both the signal to write nothing and the reason shown in the
        // report.
        if (!mesh.leftOut.empty()) {
            report.changes.push_back("left out: " + mesh.leftOut);
            result.objects.push_back(std::move(report));
            continue;
        }
        bool renamed = false;
        // Called for the flag alone; the returned name is not used here.
        SafeName(object.name, &renamed);
        std::string written;
        // Written to a separate string so that a rejection leaves the output as it was.
        WriteObject(written, object, mesh, eol);
        // Cleared so that a warning about the raw text is not reported as one about the mended
        // text.
        reason.clear();
        const Verdict verdict =
            options.judge ? options.judge(written, &reason, options.judgeContext) : Verdict::Accepted;
        if (verdict == Verdict::Rejected) {
            report.changes.push_back("left out: the library would reject it: " + reason);
            result.objects.push_back(std::move(report));
            continue;
        }
        out += written;
        report.written = true;
        if (!object.closed) report.changes.push_back("closed it at the end of the file");
        DescribeChanges(object, mesh, renamed, report.changes);
        // Must come after DescribeChanges and before the warning is added, or a warning would keep
        // "unchanged" out of the report.
        if (report.changes.empty()) report.changes.push_back("unchanged");
        if (!reason.empty()) report.changes.push_back("the library warns: " + reason);
        ++result.written;
        result.objects.push_back(std::move(report));
    }
    return result;
}

std::string FormatReport(const ConvertResult& result) {
    // A line per object up to a limit, so a file of countless empty
    // objects does not make a report many times its size.
    constexpr size_t kMaxLines = 10000;
    std::string s;
    for (size_t i = 0; i < result.objects.size(); ++i) {
        // With 10001 objects this prints 10000 lines and then "... and 1 more objects"; the
        // summary below still counts them all.
        if (i == kMaxLines) {
            s += "... and " + std::to_string(result.objects.size() - kMaxLines) + " more objects\n";
            break;
        }
        const ObjectReport& r = result.objects[i];
        bool renamed = false;
        s += "object " + std::to_string(i) + " \"" + SafeName(r.name, &renamed) + "\": ";
        s += Join(r.changes);
        s += '\n';
    }
    s += std::to_string(result.written) + " of " +
         Plural(static_cast<int64_t>(result.objects.size()), "object", "objects") + " written\n";
    return s;
}

}  // namespace tb::convert
