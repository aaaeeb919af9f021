// Arbitrary bytes as a model file: every object is parsed, checked and
// built exactly as the add call does; an accepted body must hold only
// finite numbers and indices inside its arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/add_objects.h"
#include "model/body_build.h"
#include "model/model_file.h"

namespace {

// Calls abort rather than assert, so the checks still run in a build with NDEBUG, and the fuzzer
// records a broken rule as a crash.
void Require(bool ok) {
    if (!ok) std::abort();
}

void CheckBody(const tb::RigitBody& b) {
    Require(tb::BodyIsFinite(b));
    // Equality is allowed: a body without inner points has as many points as vertices. The arrays
    // below are sized by one count or the other, so the two must not be swapped.
    Require(b.vertexCount > 0 && b.vertexCount <= b.pointCount);
    Require(b.vertices.size() == static_cast<size_t>(b.pointCount));
    Require(b.startPoints.size() == static_cast<size_t>(b.vertexCount));
    Require(b.triangles.size() == static_cast<size_t>(b.triangleCount));
    Require(b.triangleUVs.size() == static_cast<size_t>(b.triangleCount));
    Require(b.edges.size() == static_cast<size_t>(b.edgeCount));
    Require(b.radius > 0.0f);
    for (const tb::TriangleIndices& t : b.triangles) {
        // The indices are signed, so both ends need a test; with 8 points, 7 passes while 8 and -1
        // abort.
        for (int32_t i : t.i) Require(i >= 0 && i < b.pointCount);
    }
    for (const tb::EdgePair& e : b.edges) {
        Require(e.a >= 0 && e.a < b.pointCount && e.b >= 0 && e.b < b.pointCount);
    }
    // Inner points are numbered after the vertices: with 8 vertices and 10 points, only 8 and 9
    // are valid here.
    if (tb::HasInnerVertices(b)) {
        Require(b.vertexInner.size() == static_cast<size_t>(b.vertexCount));
        Require(b.edgeInner.size() == static_cast<size_t>(b.edgeCount));
        for (int32_t k : b.vertexInner) Require(k >= b.vertexCount && k < b.pointCount);
        for (int32_t k : b.edgeInner) Require(k >= b.vertexCount && k < b.pointCount);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tb::ModelFile file =
        tb::ModelFileFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    tb::ModelObject object;
    for (int32_t i = 0; i < file.objectCount; ++i) {
        // Body and diagnostic are new for each object, so a reason left by an earlier refusal
        // cannot satisfy the check below.
        tb::RigitBody body;
        tb::ModelDiagnostic diag;
        if (tb::MakeBodyFromObject(file, i, {1.0f, 2.0f, 3.0f}, object, body, &diag)) {
            CheckBody(body);
        } else {
            Require(diag.objectIndex == i && !diag.reason.empty());
        }
    }
    return 0;
}
