// bench_pile_count: the Tumbrel pile of bench_pile, stepped untimed, with
// the work the step does counted per run. The counts come from wrappers
// around a few library functions (linked with --wrap, see CMakeLists.txt),
// so the library itself is unchanged; the timings belong to bench_pile.
//
//   bench_pile_count [--n=1000,5000] [--steps=600] [--time]
//
// Also prints the awake body-steps of every 100 steps; with --time, the
// triangle tests inside a mesh are not counted and each 100 steps is timed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "collision/pair_grid.h"
#include "geom/geometry.h"
#include "pile.h"
#include "tumbrel/tumbrel.h"
#include "world/body.h"

namespace {

struct Counts {
    int64_t steps = 0;
    int64_t awakeBodySteps = 0;   // UpdateBody on a body that moves
    int64_t collidePairs = 0;     // CollidePair calls
    int64_t sphereOverlaps = 0;   // calls that pass the bounding sphere test
    int64_t contacts = 0;         // CollidePair's returned totals
    int64_t meshTests = 0;        // SegmentCrossesMesh calls
    int64_t triangleTests = 0;    // SegmentCrossesTriangle, mesh and fins
    int64_t queries = 0;          // QueryPartners calls
    int64_t requeries = 0;        // of them, redone within a body's turn
    int64_t partners = 0;         // partners the queries returned
};

Counts counts;
bool replayTriangles = true;  // off with --time, which times the windows

}  // namespace

// The wrapped functions, by their mangled names.
extern "C" {
void __real__ZN2tb10UpdateBodyERNS_9RigitBodyE(tb::RigitBody& body);
int32_t __real__ZN2tb11CollidePairERNS_9RigitBodyES1_(tb::RigitBody& a, tb::RigitBody& b);
tb::MeshCrossing __real__ZN2tb18SegmentCrossesMeshERKNS_9RigitBodyENS_5Vec3fES3_RKNS_8PointBoxE(
    const tb::RigitBody& body, tb::Vec3f s, tb::Vec3f e, const tb::PointBox& box);
bool __real__ZN2tb22SegmentCrossesTriangleENS_5Vec3fES0_S0_S0_S0_PS0_(tb::Vec3f p0, tb::Vec3f p1,
                                                                     tb::Vec3f v0, tb::Vec3f v1,
                                                                     tb::Vec3f v2, tb::Vec3f* x);
tb::PartnerQuery __real__ZN2tb13QueryPartnersERKNS_8PairGridEiNS_10PartnerSetEiRSt6vectorIiSaIiEE(
    const tb::PairGrid& grid, int32_t index, tb::PartnerSet set, int32_t after,
    std::vector<int32_t>& out);

void __wrap__ZN2tb10UpdateBodyERNS_9RigitBodyE(tb::RigitBody& body) {
    if (!tb::IsAsleep(body) && !tb::IsImmovable(body)) ++counts.awakeBodySteps;
    __real__ZN2tb10UpdateBodyERNS_9RigitBodyE(body);
}

int32_t __wrap__ZN2tb11CollidePairERNS_9RigitBodyES1_(tb::RigitBody& a, tb::RigitBody& b) {
    ++counts.collidePairs;
    const bool flagsPass = !(tb::IsImmovable(b) && !(a.flag & tb::kFlagTouchImmovable)) &&
                           !(tb::IsImmovable(a) && !(b.flag & tb::kFlagTouchImmovable)) &&
                           !(!(a.flag & tb::kFlagTouchOwnGroup) && a.groupId == b.groupId);
    const float reach = a.radius + b.radius;
    if (flagsPass && tb::LengthSquared(a.position - b.position) < reach * reach) ++counts.sphereOverlaps;
    const int32_t total = __real__ZN2tb11CollidePairERNS_9RigitBodyES1_(a, b);
    counts.contacts += total;
    return total;
}

tb::MeshCrossing __wrap__ZN2tb18SegmentCrossesMeshERKNS_9RigitBodyENS_5Vec3fES3_RKNS_8PointBoxE(
    const tb::RigitBody& body, tb::Vec3f s, tb::Vec3f e, const tb::PointBox& box) {
    ++counts.meshTests;
    // The mesh's own triangle tests are calls inside one file, which the
    // wrapper cannot see: they are counted by replaying the loop of a mesh
    // searched without bounds (the cube's case), up to its second crossing.
    if (replayTriangles && !tb::UsesBounds(body)) {
        int crossings = 0;
        for (int32_t t = 0; t < body.triangleCount && crossings < 2; ++t) {
            const tb::TriangleIndices& tri = body.triangles[t];
            tb::Vec3f x;
            ++counts.triangleTests;
            if (__real__ZN2tb22SegmentCrossesTriangleENS_5Vec3fES0_S0_S0_S0_PS0_(
                    s, e, body.vertices[tri.i[0]].world, body.vertices[tri.i[1]].world,
                    body.vertices[tri.i[2]].world, &x)) {
                ++crossings;
            }
        }
    }
    return __real__ZN2tb18SegmentCrossesMeshERKNS_9RigitBodyENS_5Vec3fES3_RKNS_8PointBoxE(body, s, e, box);
}

bool __wrap__ZN2tb22SegmentCrossesTriangleENS_5Vec3fES0_S0_S0_S0_PS0_(tb::Vec3f p0, tb::Vec3f p1,
                                                                     tb::Vec3f v0, tb::Vec3f v1,
                                                                     tb::Vec3f v2, tb::Vec3f* x) {
    ++counts.triangleTests;
    return __real__ZN2tb22SegmentCrossesTriangleENS_5Vec3fES0_S0_S0_S0_PS0_(p0, p1, v0, v1, v2, x);
}

tb::PartnerQuery __wrap__ZN2tb13QueryPartnersERKNS_8PairGridEiNS_10PartnerSetEiRSt6vectorIiSaIiEE(
    const tb::PairGrid& grid, int32_t index, tb::PartnerSet set, int32_t after,
    std::vector<int32_t>& out) {
    ++counts.queries;
    if (after >= 0) ++counts.requeries;
    const tb::PartnerQuery q =
        __real__ZN2tb13QueryPartnersERKNS_8PairGridEiNS_10PartnerSetEiRSt6vectorIiSaIiEE(grid, index, set,
                                                                                       after, out);
    counts.partners += static_cast<int64_t>(out.size());
    return q;
}
}

int main(int argc, char** argv) {
    std::vector<int> ns = {1000, 5000};
    int steps = 600;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--n=", 0) == 0) {
            ns.clear();
            std::stringstream in(arg.substr(4));
            std::string part;
            while (std::getline(in, part, ',')) ns.push_back(std::atoi(part.c_str()));
        } else if (arg.rfind("--steps=", 0) == 0) {
            steps = std::atoi(arg.c_str() + 8);
        } else if (arg == "--time") {
            replayTriangles = false;
        } else {
            std::fprintf(stderr, "bench_pile_count: bad argument %s\n", arg.c_str());
            return 2;
        }
    }
    const std::string cube = std::string(TUMBREL_SOURCE_DIR) + "/samples/models/cube2.mqo";
    std::printf("%6s %6s %12s %12s %12s %10s %12s %12s %10s %10s %12s\n", "N", "steps", "awake_bsteps",
                "collide", "sphere_pass", "contacts", "mesh_tests", "tri_tests", "queries",
                "requeries", "partners");
    for (int n : ns) {
        TB_Clear();
        for (const pile::Point& p : pile::PileCentres(n)) {
            TB_AddRigitObject(cube.c_str(), p.x, p.y, p.z, 0, 0, 0);
        }
        counts = Counts{};
        std::vector<int64_t> awakeByWindow;  // awake body-steps per 100 steps
        std::vector<double> msByWindow;      // and their time
        int64_t before = 0;
        auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < steps; ++s) {
            TB_Oparation();
            if ((s + 1) % 100 == 0 || s + 1 == steps) {
                const auto now = std::chrono::steady_clock::now();
                msByWindow.push_back(std::chrono::duration<double, std::milli>(now - start).count());
                start = now;
                awakeByWindow.push_back(counts.awakeBodySteps - before);
                before = counts.awakeBodySteps;
            }
        }
        counts.steps = steps;
        std::printf("%6d %6lld %12lld %12lld %12lld %10lld %12lld %12lld %10lld %10lld %12lld\n", n,
                    (long long)counts.steps, (long long)counts.awakeBodySteps,
                    (long long)counts.collidePairs, (long long)counts.sphereOverlaps,
                    (long long)counts.contacts, (long long)counts.meshTests,
                    (long long)counts.triangleTests, (long long)counts.queries,
                    (long long)counts.requeries, (long long)counts.partners);
        std::printf("       awake body-steps per 100 steps:");
        for (int64_t w : awakeByWindow) std::printf(" %lld", (long long)w);
        std::printf("\n");
        if (!replayTriangles) {
            std::printf("       ms per step in each 100 steps:  ");
            for (double ms : msByWindow) std::printf(" %.3f", ms / 100);
            std::printf("\n");
        }
        TB_Clear();
    }
    return 0;
}
