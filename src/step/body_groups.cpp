#include "step/body_groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tb {

namespace {

constexpr double kPositionLimit = 1e6;
constexpr double kRelativeMargin = 1e-5;  // covers the sphere test's rounding
constexpr double kAbsoluteMargin = 1e-9;
constexpr double kBigFactor = 4.0;         // reach above this times the median: big
constexpr int32_t kMostBigBodies = 16;
constexpr double kStepsOfMargin = 3;
constexpr double kRadiusMargin = 0.1;
constexpr double kRoomInSteps = 1.5;       // room a member needs to keep its group

double marginScale = 1;

uint32_t BucketOf(const int64_t c[3], uint32_t shift) {
    const uint64_t h = static_cast<uint64_t>(c[0]) * 0x9E3779B97F4A7C15ull ^
                       static_cast<uint64_t>(c[1]) * 0xC2B2AE3D27D4EB4Full ^
                       static_cast<uint64_t>(c[2]) * 0x165667B19E3779F9ull;
    return static_cast<uint32_t>((h * 0xD6E8FEB86659FD93ull) >> shift);
}

bool MayMeet(const BodyGroups& g, int32_t i, int32_t j) {
    const double limit = g.reach[i] + g.reach[j];
    return std::fabs(g.centre[3 * i] - g.centre[3 * j]) <= limit &&
           std::fabs(g.centre[3 * i + 1] - g.centre[3 * j + 1]) <= limit &&
           std::fabs(g.centre[3 * i + 2] - g.centre[3 * j + 2]) <= limit;
}

// The largest coordinate step of the body's particles in the last step.
double LastStep(const RigitBody& body) {
    double step = 0;
    for (int k = 0; k < 4; ++k) {
        const Vec3f d = body.particles[k] - body.previous[k];
        step = std::max(step, std::max(std::fabs(double{d.x}),
                                       std::max(std::fabs(double{d.y}), std::fabs(double{d.z}))));
    }
    return step;
}

}  // namespace

double MotionMargin(const RigitBody& body) {
    return (kStepsOfMargin * LastStep(body) + kRadiusMargin * body.radius) * marginScale;
}

void SetMarginScaleForTesting(double scale) { marginScale = scale; }

bool GroupBodies(const BodyWorld& bodies, BodyGroups& g) {
    g.nodes.clear();
    g.centre.clear();
    g.margin.clear();
    g.radius.clear();
    g.reach.clear();
    for (RigitNode* node = bodies.head; node; node = node->next) {
        const RigitBody& b = node->body;
        const double x = b.position.x, y = b.position.y, z = b.position.z;
        const double margin = MotionMargin(b);
        // Written so that NaN fails too.
        if (!(std::fabs(x) <= kPositionLimit && std::fabs(y) <= kPositionLimit &&
              std::fabs(z) <= kPositionLimit && b.radius >= 0 && b.radius <= kPositionLimit &&
              margin <= kPositionLimit)) {
            return false;
        }
        g.nodes.push_back(node);
        g.centre.insert(g.centre.end(), {x, y, z});
        g.margin.push_back(margin);
        g.radius.push_back(b.radius);
        // Half of the largest distance along an axis at which two bodies
        // may still need to meet.
        g.reach.push_back(b.radius * (1 + kRelativeMargin) + margin + kAbsoluteMargin);
    }
    const int32_t n = static_cast<int32_t>(g.nodes.size());

    // Bodies far larger than the median are compared with every body; the
    // rest through a grid whose cells are as wide as four of the largest
    // usual reaches, so that a body's partners lie within the two cells per
    // axis that its reach plus the largest reach covers.
    double largestReach = 0;
    g.big.clear();
    if (n > 0) {
        g.sorted.assign(g.reach.begin(), g.reach.end());
        std::nth_element(g.sorted.begin(), g.sorted.begin() + n / 2, g.sorted.end());
        const double limit = kBigFactor * std::max(g.sorted[n / 2], 1e-6);
        for (int32_t i = 0; i < n; ++i) {
            if (g.reach[i] > limit) {
                g.big.push_back(i);
            } else {
                largestReach = std::max(largestReach, g.reach[i]);
            }
        }
    }
    if (static_cast<int32_t>(g.big.size()) > kMostBigBodies) return false;
    largestReach = std::max(largestReach, 1e-6);
    const double cellSize = 4 * largestReach;

    uint32_t bits = 6;
    while ((uint64_t{1} << bits) < 2 * static_cast<uint64_t>(n)) ++bits;
    const uint32_t shift = 64 - bits;
    g.heads.assign(std::size_t{1} << bits, -1);
    g.next.assign(n, -1);
    g.prev.assign(n, -1);
    g.cell.resize(3 * static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int64_t* c = &g.cell[3 * i];
        for (int k = 0; k < 3; ++k) c[k] = static_cast<int64_t>(std::floor(g.centre[3 * i + k] / cellSize));
        if (g.reach[i] > largestReach) continue;  // a big body: not in the grid
        const uint32_t bucket = BucketOf(c, shift);
        g.next[i] = g.heads[bucket];
        if (g.next[i] >= 0) g.prev[g.next[i]] = i;
        g.heads[bucket] = i;
    }

    // Joints tie their bodies into one group. The joints' bodies are few:
    // they are sorted and every body of the list looked up among them.
    g.jointLinks.clear();
    g.jointBodies.clear();
    g.jointIndex.clear();
    for (const JointRecord& joint : bodies.joints) {
        g.jointBodies.emplace_back(joint.bodyA, joint.bodyB);
        g.jointIndex.emplace_back(joint.bodyA, -1);
        g.jointIndex.emplace_back(joint.bodyB, -1);
    }
    if (!g.jointIndex.empty()) {
        std::sort(g.jointIndex.begin(), g.jointIndex.end());
        g.jointIndex.erase(std::unique(g.jointIndex.begin(), g.jointIndex.end()), g.jointIndex.end());
        auto at = [&g](const RigitBody* b) {
            return std::lower_bound(g.jointIndex.begin(), g.jointIndex.end(),
                                    std::pair<const RigitBody*, int32_t>(b, -1));
        };
        for (int32_t i = 0; i < n; ++i) {
            const auto found = at(&g.nodes[i]->body);
            if (found != g.jointIndex.end() && found->first == &g.nodes[i]->body) found->second = i;
        }
        for (const auto& [bodyA, bodyB] : g.jointBodies) {
            const int32_t a = at(bodyA)->second;
            const int32_t b = at(bodyB)->second;
            if (a >= 0 && b >= 0 && a != b) {
                g.jointLinks.emplace_back(a, b);
                g.jointLinks.emplace_back(b, a);
            }
        }
        std::sort(g.jointLinks.begin(), g.jointLinks.end());
    }

    // The parts reached from awake bodies, found breadth first; each part
    // becomes a group, its bodies in list order.
    g.groupOf.assign(n, -1);
    g.slotOf.assign(n, -1);
    g.members.clear();
    g.start.assign(1, 0);
    int32_t groupCount = 0;
    for (int32_t seed = 0; seed < n; ++seed) {
        if (g.groupOf[seed] >= 0 || IsAsleep(g.nodes[seed]->body)) continue;
        const int32_t group = groupCount++;
        const std::size_t first = g.members.size();
        g.queue.clear();
        g.groupOf[seed] = -1;
        // A reached body leaves the grid, so later searches do not look at
        // it again.
        auto reached = [&g, group, shift](int32_t j) {
            if (g.groupOf[j] >= 0) return;
            g.groupOf[j] = group;
            g.queue.push_back(j);
            if (g.prev[j] >= 0) {
                g.next[g.prev[j]] = g.next[j];
            } else if (g.heads[BucketOf(&g.cell[3 * j], shift)] == j) {
                g.heads[BucketOf(&g.cell[3 * j], shift)] = g.next[j];
            }
            if (g.next[j] >= 0) g.prev[g.next[j]] = g.prev[j];
        };
        reached(seed);
        for (std::size_t q = 0; q < g.queue.size(); ++q) {
            const int32_t i = g.queue[q];
            g.members.push_back(i);
            const bool isBig = g.reach[i] > largestReach;
            if (isBig) {
                for (int32_t j = 0; j < n; ++j) {
                    if (g.groupOf[j] < 0 && MayMeet(g, i, j)) reached(j);
                }
            } else {
                int64_t lo[3], hi[3];
                for (int a = 0; a < 3; ++a) {
                    const double span = g.reach[i] + largestReach;
                    lo[a] = static_cast<int64_t>(std::floor((g.centre[3 * i + a] - span) / cellSize));
                    hi[a] = static_cast<int64_t>(std::floor((g.centre[3 * i + a] + span) / cellSize));
                }
                for (int64_t x = lo[0]; x <= hi[0]; ++x) {
                    for (int64_t y = lo[1]; y <= hi[1]; ++y) {
                        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                            const int64_t near[3] = {x, y, z};
                            int32_t j = g.heads[BucketOf(near, shift)];
                            while (j >= 0) {
                                const int32_t after = g.next[j];
                                const int64_t* cj = &g.cell[3 * j];
                                if (cj[0] == x && cj[1] == y && cj[2] == z && MayMeet(g, i, j)) {
                                    reached(j);
                                }
                                j = after;
                            }
                        }
                    }
                }
                for (int32_t j : g.big) {
                    if (g.groupOf[j] < 0 && MayMeet(g, i, j)) reached(j);
                }
            }
            if (!g.jointLinks.empty()) {
                auto at = std::lower_bound(g.jointLinks.begin(), g.jointLinks.end(),
                                           std::pair<int32_t, int32_t>(i, INT32_MIN));
                for (; at != g.jointLinks.end() && at->first == i; ++at) reached(at->second);
            }
        }
        std::sort(g.members.begin() + first, g.members.end());
        g.start.push_back(static_cast<int32_t>(g.members.size()));
    }
    g.memberNodes.resize(g.members.size());
    for (std::size_t k = 0; k < g.members.size(); ++k) {
        g.memberNodes[k] = g.nodes[g.members[k]];
        g.slotOf[g.members[k]] = static_cast<int32_t>(k);
    }
    return true;
}

bool GroupsStillHold(const BodyWorld& bodies, const BodyGroups& g) {
    if (bodies.joints.size() != g.jointBodies.size()) return false;
    for (std::size_t k = 0; k < g.jointBodies.size(); ++k) {
        if (bodies.joints[k].bodyA != g.jointBodies[k].first ||
            bodies.joints[k].bodyB != g.jointBodies[k].second) {
            return false;
        }
    }
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    const RigitNode* node = bodies.head;
    for (int32_t i = 0; i < n; ++i, node = node->next) {
        if (node != g.nodes[i]) return false;
        const RigitBody& b = node->body;
        if (std::memcmp(&b.radius, &g.radius[i], sizeof b.radius) != 0) return false;
        const double p[3] = {b.position.x, b.position.y, b.position.z};
        const double* c = &g.centre[3 * i];
        if (g.slotOf[i] < 0) {
            // Outside the groups: no turn may touch it, so it must not have
            // woken or moved since.
            if (!IsAsleep(b) || p[0] != c[0] || p[1] != c[1] || p[2] != c[2]) return false;
            continue;
        }
        const double room = g.margin[i] - kRoomInSteps * LastStep(b);
        // Written so that NaN fails too.
        for (int a = 0; a < 3; ++a) {
            if (!(std::fabs(p[a] - c[a]) <= room)) return false;
        }
    }
    return node == nullptr;
}

}  // namespace tb
