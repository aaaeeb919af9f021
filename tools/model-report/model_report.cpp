// tumbrel-inspect: shows each object of a model file as the library builds
// it, why an object is rejected, and the reader's warnings (FILE:LINE:
// warning: what) for content it reads as written but that is almost surely
// a mistake. Exit status 0 when every object becomes a body, 1 when an
// object is rejected or the file has none (and with --strict when there is
// a warning), 2 for a usage error or a file that cannot be read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input_file.h"
#include "model/add_objects.h"
#include "model/body_build.h"
#include "model/model_file.h"
#include "reject_cause.h"

namespace {

// Nine significant digits are enough to tell any two different floats apart. No line break is
// printed, so the caller ends the line.
void PrintVec(const char* label, tb::Vec3f v) {
    std::printf("%s(%.9g, %.9g, %.9g)", label, v.x, v.y, v.z);
}

// The quoted name on the object's first line, if any.
std::string ObjectName(const tb::ModelFile& file, int32_t index) {
    size_t start = file.objectStarts[static_cast<size_t>(index)];
    // If the last line has no line feed, end is npos; end - start then still reaches past the
    // text, and substr stops at its end.
    size_t end = file.text.find('\n', start);
    std::string line = file.text.substr(start, end - start);
    size_t open = line.find('"');
    // A missing opening quote makes close npos as well, so the one test below covers both no quote
    // and a single quote.
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos) return "";
    return line.substr(open + 1, close - open - 1);
}

// Counts come from body, while coordinates and faces come from object, so both must be results of
// the same successful MakeBodyFromObject call. The loops rely on its ordering: surface vertices
// before inner ones in points, triangles before line faces in faces.
void PrintBody(const tb::ModelObject& object, const tb::RigitBody& body, bool summary) {
    const int32_t inner = body.pointCount - body.vertexCount;
    std::printf("  points %d: surface vertices %d, inner vertices %d\n", body.pointCount,
                body.vertexCount, inner);
    // Faces that are not triangles are line faces: 14 faces with 12 triangles leave 2.
    std::printf("  triangles %d, line faces %d\n", body.triangleCount,
                object.faceCount - body.triangleCount);
    std::printf("  sharp edges %d\n", body.edgeCount);
    std::printf("  radius %.9g\n", body.radius);
    PrintVec("  centroid ", tb::SurfaceCentroidOf(object));
    // The leading line break ends the centroid line, which PrintVec leaves open.
    std::printf("\n  tetrahedron edge length %.9g\n", body.edgeLength);
    if (summary) return;
    for (int32_t i = 0; i < body.pointCount; ++i) {
        std::printf("  %s %d ", i < body.vertexCount ? "vertex" : "inner ", i);
        PrintVec("", object.points[static_cast<size_t>(i)]);
        // Nearest inner indices are read only for surface vertices, and only when the body has
        // inner vertices to refer to.
        if (i < body.vertexCount && inner > 0) {
            std::printf(" nearest inner %d", body.vertexInner[static_cast<size_t>(i)]);
        }
        std::printf("\n");
    }
    for (int32_t t = 0; t < body.triangleCount; ++t) {
        const tb::ModelFace& f = object.faces[static_cast<size_t>(t)];
        const float* uv = f.uv;
        std::printf("  triangle %d (%d %d %d) ", t, f.corners[0], f.corners[1], f.corners[2]);
        PrintVec("normal ", f.normal);
        std::printf(" uv %g %g %g %g %g %g\n", uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]);
    }
    // Numbering goes on where the triangles stopped, so t is the index into object.faces in both
    // loops.
    for (int32_t t = body.triangleCount; t < object.faceCount; ++t) {
        const tb::ModelFace& f = object.faces[static_cast<size_t>(t)];
        std::printf("  line face %d (%d %d)\n", t, f.corners[0], f.corners[1]);
    }
    for (int32_t e = 0; e < body.edgeCount; ++e) {
        const tb::EdgePair& p = body.edges[static_cast<size_t>(e)];
        std::printf("  sharp edge %d (%d %d)", e, p.a, p.b);
        if (inner > 0) std::printf(" nearest inner %d", body.edgeInner[static_cast<size_t>(e)]);
        std::printf("\n");
    }
}

const char kUsage[] =
    "usage: tumbrel-inspect [--summary] [--strict] FILE.mqo\n"
    "Prints every object of the model file as the library builds it (at the\n"
    "origin, unturned), the reason for every rejected object and the reader's\n"
    "warnings (FILE:LINE: warning: what).\n"
    "  --summary, -s  counts only, not every vertex, triangle and edge\n"
    "  --strict       a warning makes the exit status 1\n"
    "Exit status: 0 all objects accepted, 1 an object rejected or no object (or\n"
    "a warning with --strict), 2 usage error or unreadable file.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

struct Options {
    bool summary = false;
    bool strict = false;
    // Points into argv, so it needs no freeing and stays valid while the program runs.
    const char* path = nullptr;
};

// False for a usage error; --help prints the usage and ends the program.
bool ParseOptions(int argc, char** argv, Options& o) {
    // Options and the path may come in any order. Arguments are handled left to right, so --help
    // wins over a mistake after it but not over one before it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (std::strcmp(argv[i], "--summary") == 0 || std::strcmp(argv[i], "-s") == 0) {
            o.summary = true;
        } else if (std::strcmp(argv[i], "--strict") == 0) {
            o.strict = true;
        } else if (argv[i][0] == '-' || o.path) {
            // Reached by an unknown option, a lone "-" or a second path.
            return false;
        } else {
            o.path = argv[i];
        }
    }
    return o.path != nullptr;
}

// The reader's warnings, one line each; returns how many.
size_t PrintWarnings(const char* path, const std::vector<tb::ModelDiagnostic>& diagnostics) {
    size_t count = 0;
    for (const tb::ModelDiagnostic& d : diagnostics) {
        // Other severities are neither printed nor counted, so the result can be added straight to
        // the total that --strict tests.
        if (d.severity != tb::Severity::Warning) continue;
        std::printf("%s:%d: warning: %s\n", path, d.line, d.reason.c_str());
        ++count;
    }
    return count;
}

// Prints the report and returns the exit status. One rejected object does not stop the run: the
// remaining objects are still built and shown, and the status is settled after the loop.
int Inspect(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    const char* path = options.path;
    const bool summary = options.summary;
    const tb::ModelFile file = tb::LoadModelFile(path);
    // Tested before the object count, so that a file that cannot be read is not reported as one
    // without objects.
    if (!file.readError.empty()) {
        return tools::FailOn("tumbrel-inspect", path,
                             "cannot read the model file: " + file.readError, 2);
    }
    std::printf("%s: %d object%s\n", path, file.objectCount, file.objectCount == 1 ? "" : "s");
    if (file.objectCount == 0) {
        std::printf("no object chunk found: the library makes no body from this file\n");
        return 1;
    }
    int rejected = 0;
    size_t warnings = 0;
    for (int32_t i = 0; i < file.objectCount; ++i) {
        // Declared inside the loop so that each object starts with empty results and no warnings
        // or diagnostics carry over from the one before.
        tb::ModelObject object;
        tb::RigitBody body;
        tb::ModelDiagnostic diag;
        std::printf("object %d \"%s\" (line %d): ", i, ObjectName(file, i).c_str(),
                    file.objectLines[static_cast<size_t>(i)]);
        const bool made = tb::MakeBodyFromObject(file, i, {0.0f, 0.0f, 0.0f}, object, body, &diag);
        std::printf("%s\n", made ? "accepted" : "rejected");
        // Done before the rejection branch, so the warnings of a rejected object are shown and
        // counted too.
        warnings += PrintWarnings(path, object.warnings);
        if (!made) {
            ++rejected;
            std::printf("%s:%d: object %d rejected: %s\n", path, diag.line, diag.objectIndex,
                        diag.reason.c_str());
            tumbrel_inspect::PrintCauses(file, i, true, path);
            continue;
        }
        tumbrel_inspect::PrintCauses(file, i, false, path);
        PrintBody(object, body, summary);
    }
    std::vector<tb::ModelDiagnostic> fileWarnings;
    // Has to follow the loop, because the number of accepted objects passed here is final only
    // then: 5 objects with 2 rejected pass 3.
    tb::AddModelWarnings(file, file.objectCount - rejected, fileWarnings);
    warnings += PrintWarnings(path, fileWarnings);
    // A rejection settles the status first, with or without --strict; the total of warnings is
    // then not printed, though each warning already was.
    if (rejected > 0) {
        std::printf("%d of %d objects rejected\n", rejected, file.objectCount);
        return 1;
    }
    if (warnings > 0) {
        std::printf("%zu warning%s\n", warnings, warnings == 1 ? "" : "s");
        if (options.strict) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return tools::GuardMain("tumbrel-inspect", [&] { return Inspect(argc, argv); });
}
