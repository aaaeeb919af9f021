// Extension adds: from a mesh in memory, from model text in memory, and
// the classic add that reports its ids; the last add's diagnostics.
#include <cmath>
#include <string>
#include <string_view>

#include "api/boundary.h"
#include "api/host_numbers.h"
#include "model/add_objects.h"
#include "tumbrel/tumbrel_ext.h"

namespace {

// Largest mesh TBX_AddRigitMesh takes. The construction's sharp-edge
// search compares every triangle with every other, so the work grows with
// the square of the count; drawing takes 333 triangles a body.
constexpr int kLargestMeshPoints = 10000;
constexpr int kLargestMeshTriangles = 20000;

// What an add's outcome says to the host: every object a body, some
// left out, or none there.
int StatusOf(const tb::AddResult& r) {
    if (r.objectCount <= 0) return TBX_ERROR_NO_MODEL;
    if (r.count < r.objectCount) return TBX_ERROR_REJECTED;
    return TBX_OK;
}

void WriteIds(const tb::AddResult& r, int* firstId, int* count) {
    if (firstId) *firstId = r.firstId;
    if (count) *count = r.count;
}

// Farther out than this a body's squared distances leave the float range
// within a few steps (the walls stand at 4000).
constexpr double kLargestPlacement = 1000000.0;

bool Placement(double x, double y, double z, double ax, double ay, double az, tb::Vec3f* p,
               tb::Vec3f* a) {
    for (double c : {x, y, z}) {
        if (!(std::fabs(c) <= kLargestPlacement)) return false;
    }
    return tb::ToFiniteVec3f(x, y, z, p) && tb::ToFiniteVec3f(ax, ay, az, a);
}

// The classic add's own rule, for TBX_AddRigitObjectEx: only non-finite
// numbers keep it from adding.
bool ClassicPlacement(double x, double y, double z, double ax, double ay, double az,
                      tb::Vec3f* p, tb::Vec3f* a) {
    return tb::ToFiniteVec3f(x, y, z, p) && tb::ToFiniteVec3f(ax, ay, az, a);
}

// The last add's diagnostics of one severity, one a line: "object INDEX,
// line LINE: REASON" for an object, "line LINE: REASON" or "REASON" for
// the model as a whole.
std::string DiagnosticLines(tb::Severity severity) {
    std::string lines;
    for (const tb::ModelDiagnostic& d : tb::LastAddDiagnostics()) {
        if (d.severity != severity) continue;
        if (d.objectIndex >= 0) {
            lines += "object " + std::to_string(d.objectIndex) + ", line " +
                     std::to_string(d.line) + ": ";
        } else if (d.line > 0) {
            lines += "line " + std::to_string(d.line) + ": ";
        }
        lines += d.reason;
        lines += '\n';
    }
    return lines;
}

// text, brought up to date with the last add's lines of one severity.
const char* Report(tb::Severity severity, std::string& text) {
    std::string now = DiagnosticLines(severity);
    if (now != text) text = std::move(now);
    return text.c_str();
}

// What a report says when memory runs out while it is written.
const char* const kReportOutOfMemory = "memory ran out while writing this report\n";

}  // namespace

extern "C" {

TB_API int TB_CALL TBX_AddRigitMesh(const float* points, int pointCount, const int* triangles,
                                    int triangleCount, double x, double y, double z, double ax,
                                    double ay, double az, int* firstId) {
    if (firstId) *firstId = -1;
    tb::Vec3f p;
    tb::Vec3f a;
    if (!points || !triangles || pointCount < 1 || triangleCount < 1 ||
        pointCount > kLargestMeshPoints || triangleCount > kLargestMeshTriangles ||
        !Placement(x, y, z, ax, ay, az, &p, &a)) {
        return TBX_ERROR_ARGUMENT;
    }
    const tb::AddResult r = tb::AddMesh(points, pointCount, triangles, triangleCount, p, a);
    if (firstId) *firstId = r.firstId;
    return r.count == 1 ? TBX_OK : TBX_ERROR_REJECTED;
}

TB_API int TB_CALL TBX_AddRigitObjectText(const char* text, int length, double x, double y,
                                          double z, double ax, double ay, double az,
                                          int* firstId, int* count, const void* joints,
                                          int jointsLength) {
    WriteIds({}, firstId, count);
    tb::Vec3f p;
    tb::Vec3f a;
    if (!text || length < 0 || jointsLength < 0 || !Placement(x, y, z, ax, ay, az, &p, &a)) {
        return TBX_ERROR_ARGUMENT;
    }
    const tb::AddResult r = tb::AddObjectsFromText(
        std::string_view(text, static_cast<size_t>(length)), p, a,
        static_cast<const uint8_t*>(joints), joints ? static_cast<size_t>(jointsLength) : 0);
    WriteIds(r, firstId, count);
    return StatusOf(r);
}

TB_API int TB_CALL TBX_AddRigitObjectEx(const char* path, double x, double y, double z,
                                        double ax, double ay, double az, int* firstId,
                                        int* count) {
    WriteIds({}, firstId, count);
    tb::Vec3f p;
    tb::Vec3f a;
    if (!path || !ClassicPlacement(x, y, z, ax, ay, az, &p, &a)) {
        // What the classic add does then: no body (for a placement it
        // cannot use, the group counter still advances).
        TB_AddRigitObject(path, x, y, z, ax, ay, az);
        return TBX_ERROR_ARGUMENT;
    }
    const tb::AddResult r = tb::AddObjects(path, p, a);
    WriteIds(r, firstId, count);
    return StatusOf(r);
}

TB_API const char* TB_CALL TBX_GetLastError(void) {
    // Rebuilt from the diagnostics on every call; the buffer is replaced
    // only when the text changes, which only an add does.
    static std::string text;
    return tb::Guarded(kReportOutOfMemory, [] { return Report(tb::Severity::Error, text); });
}

TB_API const char* TB_CALL TBX_GetLastWarnings(void) {
    static std::string text;
    return tb::Guarded(kReportOutOfMemory, [] { return Report(tb::Severity::Warning, text); });
}

}  // extern "C"
