/*
 * Judges the state of the simulated world after a step and measures the process's memory.
 * CheckWorld walks the live bodies, testing each one's frame, velocity, centre and then drawn
 * vertices, and returns a message at the first violation, so later bodies go unexamined in that
 * call. The extremes accumulate in the caller's struct from one call to the next.
 */
#include "soak_checks.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

namespace soak {

namespace {

// The floor plane and the walls of the library's world.
constexpr double kFloorHeight = 0.1;
constexpr double kWallDistance = 4000.0;
// TB_GetRigitPoly's buffer holds at most this many whole triangles.
constexpr int kPolyTriangles = 333;

std::string BodyText(int id) { return "body " + std::to_string(id) + ": "; }

bool Finite(double v) { return std::isfinite(v); }

// Asks twice: the call with a null buffer yields the count that sizes the vector, the second fills
// it.
std::vector<int> LiveIds() {
    std::vector<int> ids(static_cast<size_t>(TBX_GetRigitIds(nullptr, 0)));
    if (!ids.empty()) TBX_GetRigitIds(ids.data(), static_cast<int>(ids.size()));
    return ids;
}

}  // namespace

std::string CheckWorld(Extremes& seen, bool strictFloor) {
    const std::vector<int> ids = LiveIds();
    for (int id : ids) {
        // The frame (axes and centre), the particles' motion and every
        // drawn vertex must be finite numbers.
        float m[16];
        TBX_GetRigitTransform(id, m);
        for (float v : m) {
            // This test has to come before the extremes are updated: fmax and fmin drop a NaN
            // operand, so a bad number would leave no trace there.
            if (!Finite(v)) return BodyText(id) + "its frame holds a number that is not finite";
        }
        double velocity[3];
        TBX_GetRigitVelocity(id, velocity);
        for (double v : velocity) {
            if (!Finite(v)) return BodyText(id) + "its velocity is not finite";
        }
        // Elements 12 to 14 of the transform are the centre.
        const double c[3] = {m[12], m[13], m[14]};
        for (double v : c) seen.largestCoordinate = std::fmax(seen.largestCoordinate, std::fabs(v));
        // The limit is 0.1 - 0.5 = -0.4. Unlike a dipped vertex, a centre this low is a violation
        // whatever strictFloor says.
        if (c[1] < kFloorHeight - kFloorSlack) {
            return BodyText(id) + "its centre at y " + std::to_string(c[1]) + " is below the floor";
        }
        // Both signs are covered by the absolute value, so x and z may each run from -4000.5 to
        // 4000.5.
        if (std::fabs(c[0]) > kWallDistance + kWallSlack ||
            std::fabs(c[2]) > kWallDistance + kWallSlack) {
            return BodyText(id) + "its centre is beyond a wall";
        }
        int triangles = TB_GetRigitTnum(id);
        // Keeps the loop within the buffer: at most 3 * 333 = 999 vertices are read, and triangles
        // past that go unchecked.
        if (triangles > kPolyTriangles) triangles = kPolyTriangles;
        const TB_DrawVertex* poly = TB_GetRigitPoly(id);
        bool dipped = false;
        for (int i = 0; i < 3 * triangles; ++i) {
            const TB_DrawVertex& w = poly[i];
            if (!Finite(w.x) || !Finite(w.y) || !Finite(w.z)) {
                return BodyText(id) + "triangle corner " + std::to_string(i) + " is not finite";
            }
            for (double v : {w.x, w.y, w.z}) {
                seen.largestCoordinate = std::fmax(seen.largestCoordinate, std::fabs(v));
            }
            seen.lowestVertex = std::fmin(seen.lowestVertex, w.y);
            seen.widestVertex =
                std::fmax(seen.widestVertex, std::fmax(std::fabs(w.x), std::fabs(w.z)));
            if (w.y < kFloorHeight - kFloorSlack) {
                if (strictFloor) {
                    return BodyText(id) + "triangle corner " + std::to_string(i) + " at y " +
                           std::to_string(w.y) + " is below the floor";
                }
                dipped = true;
            }
            if (std::fabs(w.x) > kWallDistance + kWallSlack ||
                std::fabs(w.z) > kWallDistance + kWallSlack) {
                return BodyText(id) + "triangle corner " + std::to_string(i) + " at x " +
                       std::to_string(w.x) + ", z " + std::to_string(w.z) + " is beyond a wall";
            }
        }
        // Adds at most 1 per body and call, however many of its vertices dipped.
        seen.floorDips += dipped;
    }
    if (static_cast<int>(ids.size()) != TB_GetRigitNum()) {
        return "the body list and the body count disagree";
    }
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
    // The second field of statm counts resident pages, not bytes: 2560 pages of 4096 bytes make 10
    // MiB.
    return static_cast<int64_t>(resident) * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace soak
