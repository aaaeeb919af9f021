// Cost of one UpdateBody (integration, then restore + refresh + floor and
// wall tests per surface vertex) for bodies of 8, 64 and 512 vertices
// resting on the floor; and of the pieces of a contact correction (shape
// restore, point weights, vertex refresh) in their SSE2 and plain forms
// side by side. Each restore starts from the last one's particles, nudged,
// as in the body update: a chain of dependent operations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dynamics/integration.h"
#include "dynamics/mechanics.h"
#include "dynamics/update_ahead.h"
#include "geom/geometry.h"
#include "world/body.h"

namespace {

// count points spread over a sphere of radius 1 (golden-angle spiral).
std::vector<tb::Vec3f> SpherePoints(int count) {
    std::vector<tb::Vec3f> points;
    const double goldenAngle = 2.399963229728653;
    for (int i = 0; i < count; ++i) {
        double y = 1.0 - 2.0 * (i + 0.5) / count;
        double ring = std::sqrt(1.0 - y * y);
        double a = goldenAngle * i;
        points.push_back({float(ring * std::cos(a)), float(y), float(ring * std::sin(a))});
    }
    return points;
}

// A body placed the way the model loader places one: tetrahedron of
// half-edge equal to the mesh radius around the centre, default settings.
void BuildSphereBody(tb::RigitBody& b, tb::Vec3f centre, int count) {
    std::vector<tb::Vec3f> local = SpherePoints(count);
    b.pointCount = b.vertexCount = count;
    b.vertices.clear();
    b.startPoints.clear();
    b.radius = 0;
    for (tb::Vec3f p : local) {
        b.vertices.push_back({p + centre, p, {}});
        b.startPoints.push_back(p + centre);
        b.radius = std::fmax(b.radius, tb::Length(p));
    }
    b.mass = 1.0f;
    b.friction = 0.05f;
    b.flag = 11;
    b.gravity = 0.1f;
    b.damping = 0.97f;
    float r = b.radius;
    float c = r * 0.707071f;
    b.particles[0] = tb::Vec3f{-r, -c, 0} + centre;
    b.particles[1] = tb::Vec3f{0, c, r} + centre;
    b.particles[2] = tb::Vec3f{0, c, -r} + centre;
    b.particles[3] = tb::Vec3f{r, -c, 0} + centre;
    b.edgeLength = tb::FastDistance(b.particles[0], b.particles[1]);
    tb::RestoreShape(b);
    for (int i = 0; i < 4; ++i) b.previous[i] = b.particles[i];
    tb::RefreshVertices(b);
    for (tb::VertexRecord& v : b.vertices) v.weights = tb::WeightsOfPoint(b, v.world);
    for (int i = 0; i < count; ++i) b.startPoints[i] = b.vertices[i].world;
}

void BM_UpdateBody(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    tb::RigitBody body;
    BuildSphereBody(body, {0, 1.05f, 0}, count);
    // Let it land first so the loop measures a body in floor contact.
    for (int n = 0; n < 50; ++n) tb::UpdateBody(body);
    for (auto _ : state) {
        body.restFrames = 0;  // keep it awake
        tb::UpdateBody(body);
        benchmark::DoNotOptimize(body.particles[0]);
    }
    state.counters["vertices"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_UpdateBody)->Arg(8)->Arg(64)->Arg(512);

// Up to eight bodies of 8 vertices in floor contact, updated one after the
// other, side by side, and all but the first ahead on copies taken over
// after (as the turns do). Items are body updates.
enum class SeveralUpdates { OneAfterTheOther, SideBySide, RestAhead };

template <SeveralUpdates kind>
void BM_SeveralUpdates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    tb::RigitBody bodies[tb::kMostUpdatedTogether];
    tb::RigitBody* list[tb::kMostUpdatedTogether];
    for (int j = 0; j < count; ++j) {
        BuildSphereBody(bodies[j], {5.0f * static_cast<float>(j), 1.05f, 0}, 8);
        list[j] = &bodies[j];
    }
    for (int n = 0; n < 50; ++n) tb::UpdateBodiesTogether(list, count);
    tb::UpdateAhead ahead;
    for (auto _ : state) {
        for (int j = 0; j < count; ++j) bodies[j].restFrames = 0;
        if (kind == SeveralUpdates::OneAfterTheOther) {
            for (int j = 0; j < count; ++j) tb::UpdateBody(bodies[j]);
        } else if (kind == SeveralUpdates::SideBySide) {
            tb::UpdateBodiesTogether(list, count);
        } else {
            tb::UpdateWithNextAhead(bodies[0], list + 1, count - 1, ahead);
            for (int j = 1; j < count; ++j) {
                if (!tb::TakeUpdateAhead(bodies[j], ahead)) state.SkipWithError("the update ahead was refused");
            }
        }
        benchmark::DoNotOptimize(bodies[0].particles[0]);
        benchmark::DoNotOptimize(bodies[count - 1].particles[0]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK_TEMPLATE(BM_SeveralUpdates, SeveralUpdates::OneAfterTheOther)
    ->Name("UpdateBody/one after the other")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8);
BENCHMARK_TEMPLATE(BM_SeveralUpdates, SeveralUpdates::SideBySide)->Name("UpdateBodiesTogether")->Arg(2)->Arg(4)->Arg(8);
BENCHMARK_TEMPLATE(BM_SeveralUpdates, SeveralUpdates::RestAhead)
    ->Name("UpdateWithNextAhead/then taken over")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8);

template <void (*Restore)(tb::RigitBody&)>
void BM_Restore(benchmark::State& state) {
    tb::RigitBody body;
    BuildSphereBody(body, {0, 30, 0}, 8);
    for (auto _ : state) {
        body.particles[0].x += 1e-3f;
        Restore(body);
        benchmark::DoNotOptimize(body.particles[0]);
    }
}

void RestoreTwice(tb::RigitBody& body) {
    static tb::RigitBody other = body;
    tb::RestoreShape(body);
    tb::RestoreShape(other);
}

void RestoreSideBySide(tb::RigitBody& body) {
    static tb::RigitBody other = body;
    tb::RestoreShapes(body, other);
}

template <int32_t Count>
void RestoreSideBySideOf(tb::RigitBody& body) {
    static std::vector<tb::RigitBody> others(Count - 1, body);
    tb::RigitBody* list[Count] = {&body};
    for (int32_t j = 1; j < Count; ++j) list[j] = &others[j - 1];
    tb::RestoreShapesOf(list, Count);
}

BENCHMARK_TEMPLATE(BM_Restore, tb::RestoreShape)->Name("RestoreShape/lanes");
BENCHMARK_TEMPLATE(BM_Restore, tb::RestoreShapePlain)->Name("RestoreShape/plain");
BENCHMARK_TEMPLATE(BM_Restore, RestoreTwice)->Name("RestoreShape/two bodies, one after the other");
BENCHMARK_TEMPLATE(BM_Restore, RestoreSideBySide)->Name("RestoreShapes/two bodies side by side");
BENCHMARK_TEMPLATE(BM_Restore, RestoreSideBySideOf<4>)->Name("RestoreShapesOf/four bodies side by side");
BENCHMARK_TEMPLATE(BM_Restore, RestoreSideBySideOf<8>)->Name("RestoreShapesOf/eight bodies side by side");

template <tb::TetraWeights (*Weights)(const tb::RigitBody&, tb::Vec3f)>
void BM_Weights(benchmark::State& state) {
    tb::RigitBody body;
    BuildSphereBody(body, {0, 30, 0}, 8);
    tb::Vec3f point = body.vertices[3].world;
    for (auto _ : state) {
        const tb::TetraWeights w = Weights(body, point);
        point.x += w.w[0] * 1e-6f;
        benchmark::DoNotOptimize(point);
    }
}

BENCHMARK_TEMPLATE(BM_Weights, tb::WeightsOfPoint)->Name("WeightsOfPoint/lanes");
BENCHMARK_TEMPLATE(BM_Weights, tb::WeightsOfPointPlain)->Name("WeightsOfPoint/plain");

template <void (*Place)(tb::RigitBody&, int32_t)>
void BM_Place(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    tb::RigitBody body;
    BuildSphereBody(body, {0, 30, 0}, count);
    for (auto _ : state) {
        Place(body, count);
        benchmark::DoNotOptimize(body.vertices[0].world);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK_TEMPLATE(BM_Place, tb::PlaceRecords)->Name("PlaceRecords/lanes")->Arg(8)->Arg(64);
BENCHMARK_TEMPLATE(BM_Place, tb::PlaceRecordsPlain)->Name("PlaceRecords/plain")->Arg(8)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
