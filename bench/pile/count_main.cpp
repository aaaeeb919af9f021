// bench_pile_count: the Tumbrel pile of bench_pile, stepped untimed, with
// the work the step does counted per run. The counts come from wrappers
// around a few library functions (linked with --wrap, see CMakeLists.txt),
// so the library itself is unchanged; the timings belong to bench_pile.
//
//   bench_pile_count [--n=1000,5000] [--steps=600] [--side=2] [--time] [--worst]
//
// Also prints the awake body-steps of every 100 steps; with --time, the
// triangle tests inside a mesh are not counted and each 100 steps is timed.
// --worst (implies --time) times every step and prints the mean counts of
// the steps slower than the run's 95th percentile beside those of the
// other awake steps, and the slowest steps one by one. With
// --perf-fifo=CTL,ACK (perf record --control=fifo:CTL,ACK -D -1) the run is
// then stepped again with perf's sampling on during those steps only;
// --replay-worst steps it again with callgrind's collection on during those
// steps only (valgrind --tool=callgrind --collect-atstart=no).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "collision/pair_grid.h"
#include "dynamics/mechanics.h"
#include "geom/geometry.h"
#include "pile.h"
#include "tumbrel/tumbrel.h"
#include "world/body.h"

namespace {

enum Timed {
    kTicksQuery,
    kTicksCollide,
    kTicksEmptyPair,
    kTicksRestore,
    kTicksMesh,
    kTicksRefresh,
    kTicksWeights,
    kTicksUpdate,
    kTicksStep,
    kTimedCount
};
const char* const kTimedNames[kTimedCount] = {"QueryPartners",      "CollidePair",     "  no contact",
                                              "RestoreShape",       "SegmentCrossesMesh",
                                              "RefreshVertices",    "WeightsOfPoint",
                                              "UpdateBody",         "step"};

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
    int64_t restores = 0;         // shape restores called from other files (RestoreShapes: two)
    int64_t refreshes = 0;        // RefreshVertices calls from other files
    int64_t corrections = 0;      // WeightsOfPoint calls (one per body moved by a correction)
    int64_t gridUpdates = 0;      // UpdateGridEntry calls
    int64_t queryMeshTests = 0;   // SegmentCrossesMesh on a prepared query
    int64_t meshPrepares = 0;     // PrepareMeshQuery calls
    // With --worst, time-stamp counter ticks inside some of the wrapped
    // functions (what they call included) and in the whole step.
    int64_t ticks[kTimedCount] = {};
    int64_t emptyPairs = 0;  // CollidePair calls past the sphere test that found no contact
    int64_t boxesApart = 0;  // of them, with the boxes of the two bodies' vertices apart
    int64_t boxesApartTicks = 0;
};



Counts counts;
bool replayTriangles = true;  // off with --time, which times the windows
bool ticking = false;         // on with --worst

int64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return ticking ? static_cast<int64_t>(__rdtsc()) : 0;
#else
    return 0;
#endif
}

// Adds the ticks from its making to its end to one of the counts.
struct TickSpan {
    Timed what;
    int64_t start = Ticks();
    ~TickSpan() { counts.ticks[what] += Ticks() - start; }
};

// One step's counts and time, for --worst.
struct StepRecord {
    int step = 0;
    double ms = 0;
    Counts c;
};

Counts Minus(const Counts& a, const Counts& b) {
    Counts d;
    d.awakeBodySteps = a.awakeBodySteps - b.awakeBodySteps;
    d.collidePairs = a.collidePairs - b.collidePairs;
    d.sphereOverlaps = a.sphereOverlaps - b.sphereOverlaps;
    d.contacts = a.contacts - b.contacts;
    d.queries = a.queries - b.queries;
    d.requeries = a.requeries - b.requeries;
    d.partners = a.partners - b.partners;
    d.restores = a.restores - b.restores;
    d.refreshes = a.refreshes - b.refreshes;
    d.corrections = a.corrections - b.corrections;
    d.gridUpdates = a.gridUpdates - b.gridUpdates;
    d.queryMeshTests = a.queryMeshTests - b.queryMeshTests;
    d.meshPrepares = a.meshPrepares - b.meshPrepares;
    d.emptyPairs = a.emptyPairs - b.emptyPairs;
    d.boxesApart = a.boxesApart - b.boxesApart;
    d.boxesApartTicks = a.boxesApartTicks - b.boxesApartTicks;
    for (int k = 0; k < kTimedCount; ++k) d.ticks[k] = a.ticks[k] - b.ticks[k];
    return d;
}

void PrintStepHeader() {
    std::printf("  %-14s %8s %7s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "steps", "ms", "awake",
                "queries", "requery", "partners", "pairs", "contacts", "correct", "restore", "refresh",
                "gridupd", "meshtest", "prepare");
}

// Mean counts of the given steps.
void PrintStepMean(const char* label, const std::vector<const StepRecord*>& rows) {
    if (rows.empty()) return;
    double sum[14] = {};
    for (const StepRecord* r : rows) {
        const Counts& c = r->c;
        const double v[14] = {r->ms,
                              (double)c.awakeBodySteps,
                              (double)c.queries,
                              (double)c.requeries,
                              (double)c.partners,
                              (double)c.sphereOverlaps,
                              (double)c.contacts,
                              (double)c.corrections,
                              (double)c.restores,
                              (double)c.refreshes,
                              (double)c.gridUpdates,
                              (double)c.queryMeshTests,
                              (double)c.meshPrepares,
                              0};
        for (int k = 0; k < 13; ++k) sum[k] += v[k];
    }
    const double n = static_cast<double>(rows.size());
    std::printf("  %-14s %8.3f", label, sum[0] / n);
    for (int k = 1; k < 13; ++k) std::printf(" %8.0f", sum[k] / n);
    std::printf("\n");
}

// Ticks per step, per call and as a share of the step, of the timed
// functions (each with what it calls; CollidePair holds the restores,
// refreshes, weights and mesh tests of the contacts, UpdateBody the
// restores of the update).
void PrintTicks(const char* label, const std::vector<const StepRecord*>& rows) {
    if (rows.empty() || rows.front()->c.ticks[kTicksStep] == 0) return;
    int64_t ticks[kTimedCount] = {};
    int64_t calls[kTimedCount] = {};
    for (const StepRecord* r : rows) {
        const Counts& c = r->c;
        for (int k = 0; k < kTimedCount; ++k) ticks[k] += c.ticks[k];
        calls[kTicksQuery] += c.queries;
        calls[kTicksCollide] += c.collidePairs;
        calls[kTicksEmptyPair] += c.emptyPairs;
        calls[kTicksRestore] += c.restores;
        calls[kTicksMesh] += c.queryMeshTests;
        calls[kTicksRefresh] += c.refreshes;
        calls[kTicksWeights] += c.corrections;
        calls[kTicksUpdate] += c.awakeBodySteps;
        calls[kTicksStep] += 1;
    }
    int64_t apart = 0, apartTicks = 0;
    for (const StepRecord* r : rows) {
        apart += r->c.boxesApart;
        apartTicks += r->c.boxesApartTicks;
    }
    const double n = static_cast<double>(rows.size());
    std::printf("  %s, time-stamp ticks (with what each calls):\n", label);
    for (int k = 0; k < kTimedCount; ++k) {
        std::printf("    %-20s %12.0f per step %9.0f calls %8.0f per call %6.1f %%\n", kTimedNames[k],
                    ticks[k] / n, calls[k] / n, calls[k] ? double(ticks[k]) / calls[k] : 0.0,
                    100.0 * ticks[k] / ticks[kTicksStep]);
        if (k == kTicksEmptyPair) {
            std::printf("    %-20s %12.0f per step %9.0f calls %8.0f per call %6.1f %%\n", "    boxes apart",
                        apartTicks / n, apart / n, apart ? double(apartTicks) / apart : 0.0,
                        100.0 * apartTicks / ticks[kTicksStep]);
        }
    }
}

// Tells perf (record --control=fifo:...) to start or stop sampling and
// waits for its answer.
void PerfControl(const std::string& ctl, const std::string& ack, const char* word) {
    FILE* c = std::fopen(ctl.c_str(), "w");
    if (!c) return;
    std::fprintf(c, "%s\n", word);
    std::fclose(c);
    FILE* a = std::fopen(ack.c_str(), "r");
    if (!a) return;
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, a)) answer[0] = 0;
    std::fclose(a);
}

// The steps slower than the 95th percentile against the other awake steps;
// returns whether each step was one of them.
std::vector<bool> PrintWorst(std::vector<StepRecord>& records) {
    std::vector<double> ms;
    for (const StepRecord& r : records) ms.push_back(r.ms);
    std::sort(ms.begin(), ms.end());
    const double p95 = ms[static_cast<std::size_t>(0.95 * (ms.size() - 1))];
    std::vector<const StepRecord*> worst, rest;
    for (const StepRecord& r : records) {
        if (r.ms > p95) {
            worst.push_back(&r);
        } else if (r.c.awakeBodySteps > 0) {
            rest.push_back(&r);
        }
    }
    std::printf("  per step, mean over the steps (p95 %.3f ms):\n", p95);
    PrintStepHeader();
    PrintStepMean("above p95", worst);
    PrintStepMean("other awake", rest);
    PrintTicks("above p95", worst);
    PrintTicks("other awake", rest);
    std::sort(worst.begin(), worst.end(), [](const StepRecord* a, const StepRecord* b) { return a->ms > b->ms; });
    std::printf("  the slowest steps:\n");
    PrintStepHeader();
    for (std::size_t i = 0; i < worst.size() && i < 12; ++i) {
        const std::string label = "step " + std::to_string(worst[i]->step);
        PrintStepMean(label.c_str(), {worst[i]});
    }
    std::vector<bool> isWorst(records.size(), false);
    for (const StepRecord* r : worst) isWorst[static_cast<std::size_t>(r->step)] = true;
    return isWorst;
}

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
void __real__ZN2tb12RestoreShapeERNS_9RigitBodyE(tb::RigitBody& body);
void __real__ZN2tb15RefreshVerticesERNS_9RigitBodyE(tb::RigitBody& body);
tb::TetraWeights __real__ZN2tb14WeightsOfPointERKNS_9RigitBodyENS_5Vec3fE(const tb::RigitBody& body,
                                                                       tb::Vec3f point);
void __real__ZN2tb15UpdateGridEntryERNS_8PairGridEi(tb::PairGrid& grid, int32_t index);
tb::MeshCrossing __real__ZN2tb18SegmentCrossesMeshENS_5Vec3fES0_RNS_9MeshQueryE(tb::Vec3f s, tb::Vec3f e,
                                                                             tb::MeshQuery& query);
void __real__ZN2tb16PrepareMeshQueryERNS_9RigitBodyERNS_9MeshQueryE(tb::RigitBody& body,
                                                                  tb::MeshQuery& query);

void __real__ZN2tb13RestoreShapesERNS_9RigitBodyES1_(tb::RigitBody& a, tb::RigitBody& b);

// Two bodies' restores side by side count as two.
void __wrap__ZN2tb13RestoreShapesERNS_9RigitBodyES1_(tb::RigitBody& a, tb::RigitBody& b) {
    counts.restores += 2;
    const TickSpan span{kTicksRestore};
    __real__ZN2tb13RestoreShapesERNS_9RigitBodyES1_(a, b);
}

void __wrap__ZN2tb12RestoreShapeERNS_9RigitBodyE(tb::RigitBody& body) {
    ++counts.restores;
    const TickSpan span{kTicksRestore};
    __real__ZN2tb12RestoreShapeERNS_9RigitBodyE(body);
}

void __wrap__ZN2tb15RefreshVerticesERNS_9RigitBodyE(tb::RigitBody& body) {
    ++counts.refreshes;
    const TickSpan span{kTicksRefresh};
    __real__ZN2tb15RefreshVerticesERNS_9RigitBodyE(body);
}

tb::TetraWeights __wrap__ZN2tb14WeightsOfPointERKNS_9RigitBodyENS_5Vec3fE(const tb::RigitBody& body,
                                                                       tb::Vec3f point) {
    ++counts.corrections;
    const TickSpan span{kTicksWeights};
    return __real__ZN2tb14WeightsOfPointERKNS_9RigitBodyENS_5Vec3fE(body, point);
}

void __wrap__ZN2tb15UpdateGridEntryERNS_8PairGridEi(tb::PairGrid& grid, int32_t index) {
    ++counts.gridUpdates;
    __real__ZN2tb15UpdateGridEntryERNS_8PairGridEi(grid, index);
}

tb::MeshCrossing __wrap__ZN2tb18SegmentCrossesMeshENS_5Vec3fES0_RNS_9MeshQueryE(tb::Vec3f s, tb::Vec3f e,
                                                                             tb::MeshQuery& query) {
    ++counts.queryMeshTests;
    const TickSpan span{kTicksMesh};
    return __real__ZN2tb18SegmentCrossesMeshENS_5Vec3fES0_RNS_9MeshQueryE(s, e, query);
}

void __wrap__ZN2tb16PrepareMeshQueryERNS_9RigitBodyERNS_9MeshQueryE(tb::RigitBody& body,
                                                                  tb::MeshQuery& query) {
    ++counts.meshPrepares;
    __real__ZN2tb16PrepareMeshQueryERNS_9RigitBodyERNS_9MeshQueryE(body, query);
}

void __wrap__ZN2tb10UpdateBodyERNS_9RigitBodyE(tb::RigitBody& body) {
    if (!tb::IsAsleep(body) && !tb::IsImmovable(body)) ++counts.awakeBodySteps;
    const TickSpan span{kTicksUpdate};
    __real__ZN2tb10UpdateBodyERNS_9RigitBodyE(body);
}

int32_t __wrap__ZN2tb11CollidePairERNS_9RigitBodyES1_(tb::RigitBody& a, tb::RigitBody& b) {
    ++counts.collidePairs;
    const bool flagsPass = !(tb::IsImmovable(b) && !(a.flag & tb::kFlagTouchImmovable)) &&
                           !(tb::IsImmovable(a) && !(b.flag & tb::kFlagTouchImmovable)) &&
                           !(!(a.flag & tb::kFlagTouchOwnGroup) && a.groupId == b.groupId);
    const float reach = a.radius + b.radius;
    if (flagsPass && tb::LengthSquared(a.position - b.position) < reach * reach) ++counts.sphereOverlaps;
    // Whether the world-space boxes of the two bodies' vertex records (as
    // the last refresh left them) are more than a small gap apart: the
    // pairs a box test before the phases could pass over.
    bool apart = false;
    if (ticking && flagsPass) {
        float lo[2][3], hi[2][3];
        const tb::RigitBody* both[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            lo[k][0] = lo[k][1] = lo[k][2] = 3e38f;
            hi[k][0] = hi[k][1] = hi[k][2] = -3e38f;
            for (int32_t i = 0; i < both[k]->pointCount; ++i) {
                const tb::Vec3f w = both[k]->vertices[i].world;
                const float c[3] = {w.x, w.y, w.z};
                for (int d = 0; d < 3; ++d) {
                    lo[k][d] = std::min(lo[k][d], c[d]);
                    hi[k][d] = std::max(hi[k][d], c[d]);
                }
            }
        }
        constexpr float kGap = 1e-3f;
        for (int d = 0; d < 3; ++d) {
            if (lo[0][d] > hi[1][d] + kGap || lo[1][d] > hi[0][d] + kGap) apart = true;
        }
    }
    const int64_t start = Ticks();
    const int32_t total = __real__ZN2tb11CollidePairERNS_9RigitBodyES1_(a, b);
    const int64_t ticks = Ticks() - start;
    counts.ticks[kTicksCollide] += ticks;
    if (total == 0) {
        ++counts.emptyPairs;
        counts.ticks[kTicksEmptyPair] += ticks;
        if (apart) {
            ++counts.boxesApart;
            counts.boxesApartTicks += ticks;
        }
    }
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
    const TickSpan span{kTicksQuery};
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
    bool worst = false;
    int side = 2;
    std::string perfCtl, perfAck;
    bool replay = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--n=", 0) == 0) {
            ns.clear();
            std::stringstream in(arg.substr(4));
            std::string part;
            while (std::getline(in, part, ',')) ns.push_back(std::atoi(part.c_str()));
        } else if (arg.rfind("--steps=", 0) == 0) {
            steps = std::atoi(arg.c_str() + 8);
        } else if (arg.rfind("--side=", 0) == 0) {
            side = std::atoi(arg.c_str() + 7);
            if (side != 2 && side != 10 && side != 20) {
                std::fprintf(stderr, "bench_pile_count: --side is 2, 10 or 20\n");
                return 2;
            }
        } else if (arg == "--time") {
            replayTriangles = false;
        } else if (arg == "--worst") {
            replayTriangles = false;
            worst = true;
            ticking = true;
        } else if (arg.rfind("--perf-fifo=", 0) == 0) {
            const std::string both = arg.substr(12);
            const std::size_t comma = both.find(',');
            if (comma == std::string::npos) {
                std::fprintf(stderr, "bench_pile_count: --perf-fifo=CTL,ACK\n");
                return 2;
            }
            perfCtl = both.substr(0, comma);
            perfAck = both.substr(comma + 1);
            replayTriangles = false;
            worst = true;
            replay = true;
        } else if (arg == "--replay-worst") {
            replayTriangles = false;
            worst = true;
            replay = true;
        } else {
            std::fprintf(stderr, "bench_pile_count: bad argument %s\n", arg.c_str());
            return 2;
        }
    }
    const std::string cube =
        std::string(TUMBREL_SOURCE_DIR) + "/samples/models/cube" + std::to_string(side) + ".mqo";
    std::printf("%6s %6s %12s %12s %12s %10s %12s %12s %10s %10s %12s\n", "N", "steps", "awake_bsteps",
                "collide", "sphere_pass", "contacts", "mesh_tests", "tri_tests", "queries",
                "requeries", "partners");
    for (int n : ns) {
        TB_Clear();
        for (const pile::Point& p : pile::PileCentres(n, side)) {
            TB_AddRigitObject(cube.c_str(), p.x, p.y, p.z, 0, 0, 0);
        }
        counts = Counts{};
        std::vector<int64_t> awakeByWindow;  // awake body-steps per 100 steps
        std::vector<double> msByWindow;      // and their time
        int64_t before = 0;
        std::vector<StepRecord> records;
        auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < steps; ++s) {
            if (worst) {
                const Counts was = counts;
                const auto t0 = std::chrono::steady_clock::now();
                {
                    const TickSpan span{kTicksStep};
                    TB_Oparation();
                }
                const auto t1 = std::chrono::steady_clock::now();
                records.push_back({s, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                                   Minus(counts, was)});
            } else {
                TB_Oparation();
            }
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
        if (worst) {
            const std::vector<bool> isWorst = PrintWorst(records);
            if (replay) {
                TB_Clear();
                for (const pile::Point& p : pile::PileCentres(n, side)) {
                    TB_AddRigitObject(cube.c_str(), p.x, p.y, p.z, 0, 0, 0);
                }
                for (int s = 0; s < steps; ++s) {
                    const bool watched = isWorst[static_cast<std::size_t>(s)];
                    if (watched && !perfCtl.empty()) PerfControl(perfCtl, perfAck, "enable");
                    if (watched) CALLGRIND_TOGGLE_COLLECT;
                    TB_Oparation();
                    if (watched) CALLGRIND_TOGGLE_COLLECT;
                    if (watched && !perfCtl.empty()) PerfControl(perfCtl, perfAck, "disable");
                }
            }
        }
        TB_Clear();
    }
    return 0;
}
