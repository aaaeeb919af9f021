#include "soak_checks.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "dynamics/integration.h"
#include "model/body_build.h"
#include "world/world.h"

namespace soak {

namespace {

std::string BodyText(const tb::RigitBody& b) { return "body " + std::to_string(b.id) + ": "; }

}  // namespace

std::string CheckWorld(Extremes& seen, bool strictFloor) {
    int count = 0;
    for (tb::RigitNode* n = tb::world.head; n; n = n->next, ++count) {
        const tb::RigitBody& b = n->body;
        // Particles, previous positions, velocities, axes, position and
        // every vertex record.
        if (!tb::BodyIsFinite(b)) return BodyText(b) + "holds a number that is not finite";
        for (const tb::Vec3f& p : b.particles) {
            for (float c : {p.x, p.y, p.z}) {
                seen.largestCoordinate = std::fmax(seen.largestCoordinate, std::fabs(c));
            }
        }
        const tb::Vec3f c = b.position;
        if (c.y < tb::kFloorHeight - kFloorSlack) {
            return BodyText(b) + "its centre at y " + std::to_string(c.y) + " is below the floor";
        }
        if (std::fabs(c.x) > tb::kWallDistance + kWallSlack ||
            std::fabs(c.z) > tb::kWallDistance + kWallSlack) {
            return BodyText(b) + "its centre is beyond a wall";
        }
        bool dipped = false;
        for (int32_t i = 0; i < b.vertexCount; ++i) {
            const tb::Vec3f w = b.vertices[static_cast<size_t>(i)].world;
            seen.lowestVertex = std::fmin(seen.lowestVertex, w.y);
            seen.widestVertex = std::fmax(seen.widestVertex, std::fmax(std::fabs(w.x), std::fabs(w.z)));
            if (w.y < tb::kFloorHeight - kFloorSlack) {
                if (strictFloor) {
                    return BodyText(b) + "vertex " + std::to_string(i) + " at y " +
                           std::to_string(w.y) + " is below the floor";
                }
                dipped = true;
            }
            if (std::fabs(w.x) > tb::kWallDistance + kWallSlack ||
                std::fabs(w.z) > tb::kWallDistance + kWallSlack) {
                return BodyText(b) + "vertex " + std::to_string(i) + " at x " + std::to_string(w.x) +
                       ", z " + std::to_string(w.z) + " is beyond a wall";
            }
        }
        seen.floorDips += dipped;
    }
    if (count != tb::world.bodyCount) return "the body list and the body count disagree";
    return {};
}

int64_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long long size = 0;
    long long resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    if (got != 2) return 0;
    return static_cast<int64_t>(resident) * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace soak
