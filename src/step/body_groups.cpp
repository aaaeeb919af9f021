#include "step/body_groups.h"

#include <algorithm>
#include <cmath>

namespace tb {

namespace {

constexpr double kPositionLimit = 1e6;
constexpr double kRelativeMargin = 1e-5;  // covers the sphere test's rounding
constexpr double kAbsoluteMargin = 1e-9;
constexpr double kBigFactor = 4.0;         // reach above this times the median: big
constexpr int32_t kMostBigBodies = 16;

double marginScale = 1;

int32_t Root(std::vector<int32_t>& parent, int32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void Join(std::vector<int32_t>& parent, int32_t a, int32_t b) {
    a = Root(parent, a);
    b = Root(parent, b);
    if (a == b) return;
    if (a < b) {
        parent[b] = a;
    } else {
        parent[a] = b;
    }
}

uint32_t BucketOf(const int64_t c[3], uint32_t shift) {
    const uint64_t h = static_cast<uint64_t>(c[0]) * 0x9E3779B97F4A7C15ull ^
                       static_cast<uint64_t>(c[1]) * 0xC2B2AE3D27D4EB4Full ^
                       static_cast<uint64_t>(c[2]) * 0x165667B19E3779F9ull;
    return static_cast<uint32_t>((h * 0xD6E8FEB86659FD93ull) >> shift);
}

}  // namespace

double MotionMargin(const RigitBody& body) {
    double step = 0;
    for (int k = 0; k < 4; ++k) {
        const Vec3f d = body.particles[k] - body.previous[k];
        step = std::max(step, std::max(std::fabs(double{d.x}),
                                       std::max(std::fabs(double{d.y}), std::fabs(double{d.z}))));
    }
    return (2 * step + 0.05 * body.radius) * marginScale;
}

void SetMarginScaleForTesting(double scale) { marginScale = scale; }

bool GroupBodies(const BodyWorld& bodies, BodyGroups& g) {
    g.nodes.clear();
    g.centre.clear();
    g.margin.clear();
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
    }
    const int32_t n = static_cast<int32_t>(g.nodes.size());
    // Half of the largest distance along an axis at which two bodies may
    // still need to meet.
    std::vector<double>& reach = g.margin;  // reused below as reach
    for (int32_t i = 0; i < n; ++i) {
        reach[i] = g.nodes[i]->body.radius * (1 + kRelativeMargin) + g.margin[i] + kAbsoluteMargin;
    }

    // Bodies far larger than the median are compared with every body; the
    // rest through a grid whose cells are as wide as two of the largest
    // usual reaches, so that bodies that may meet lie in neighbouring cells.
    double cellSize = 0;
    g.big.clear();
    if (n > 0) {
        std::vector<double> sorted(reach.begin(), reach.end());
        std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
        const double limit = kBigFactor * std::max(sorted[n / 2], 1e-6);
        for (int32_t i = 0; i < n; ++i) {
            if (reach[i] > limit) {
                g.big.push_back(i);
            } else {
                cellSize = std::max(cellSize, 2 * reach[i]);
            }
        }
    }
    if (static_cast<int32_t>(g.big.size()) > kMostBigBodies) return false;
    cellSize = std::max(cellSize, 1e-6);

    g.parent.resize(n);
    for (int32_t i = 0; i < n; ++i) g.parent[i] = i;
    auto mayMeet = [&g, &reach](int32_t i, int32_t j) {
        const double limit = reach[i] + reach[j];
        return std::fabs(g.centre[3 * i] - g.centre[3 * j]) <= limit &&
               std::fabs(g.centre[3 * i + 1] - g.centre[3 * j + 1]) <= limit &&
               std::fabs(g.centre[3 * i + 2] - g.centre[3 * j + 2]) <= limit;
    };

    uint32_t bits = 6;
    while ((uint64_t{1} << bits) < 2 * static_cast<uint64_t>(n)) ++bits;
    const uint32_t shift = 64 - bits;
    g.heads.assign(std::size_t{1} << bits, -1);
    g.next.assign(n, -1);
    g.cell.resize(3 * static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            g.cell[3 * i + k] = static_cast<int64_t>(std::floor(g.centre[3 * i + k] / cellSize));
        }
    }
    std::size_t bigAt = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (bigAt < g.big.size() && g.big[bigAt] == i) {
            ++bigAt;
            continue;
        }
        const int64_t* c = &g.cell[3 * i];
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const int64_t near[3] = {c[0] + dx, c[1] + dy, c[2] + dz};
                    for (int32_t j = g.heads[BucketOf(near, shift)]; j >= 0; j = g.next[j]) {
                        const int64_t* cj = &g.cell[3 * j];
                        if (cj[0] != near[0] || cj[1] != near[1] || cj[2] != near[2]) continue;
                        if (mayMeet(i, j)) Join(g.parent, i, j);
                    }
                }
            }
        }
        const uint32_t bucket = BucketOf(c, shift);
        g.next[i] = g.heads[bucket];
        g.heads[bucket] = i;
    }
    for (int32_t b : g.big) {
        for (int32_t j = 0; j < n; ++j) {
            if (j != b && mayMeet(b, j)) Join(g.parent, b, j);
        }
    }

    // Joints tie their bodies into one group.
    if (!bodies.joints.empty()) {
        std::vector<std::pair<const RigitBody*, int32_t>> index;
        index.reserve(n);
        for (int32_t i = 0; i < n; ++i) index.emplace_back(&g.nodes[i]->body, i);
        std::sort(index.begin(), index.end());
        auto find = [&index](const RigitBody* b) {
            auto at = std::lower_bound(index.begin(), index.end(),
                                       std::pair<const RigitBody*, int32_t>(b, -1));
            return at != index.end() && at->first == b ? at->second : -1;
        };
        for (const JointRecord& joint : bodies.joints) {
            const int32_t a = find(joint.bodyA);
            const int32_t b = find(joint.bodyB);
            if (a >= 0 && b >= 0) Join(g.parent, a, b);
        }
    }

    // Number the groups by their first body and lay them out in list order.
    g.groupOf.assign(n, -1);
    int32_t groupCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = Root(g.parent, i);
        if (g.groupOf[r] < 0) g.groupOf[r] = groupCount++;
        g.groupOf[i] = g.groupOf[r];
    }
    g.start.assign(groupCount + 1, 0);
    for (int32_t i = 0; i < n; ++i) ++g.start[g.groupOf[i] + 1];
    for (int32_t k = 0; k < groupCount; ++k) g.start[k + 1] += g.start[k];
    g.fill.assign(g.start.begin(), g.start.end() - 1);
    g.order.resize(n);
    for (int32_t i = 0; i < n; ++i) g.order[g.fill[g.groupOf[i]]++] = i;

    std::vector<RigitNode*> nodes(n);
    std::vector<double> centre(3 * static_cast<std::size_t>(n));
    std::vector<double> margin(n);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = g.order[k];
        nodes[k] = g.nodes[i];
        for (int a = 0; a < 3; ++a) centre[3 * k + a] = g.centre[3 * i + a];
        margin[k] = MotionMargin(g.nodes[i]->body);
    }
    g.nodes.swap(nodes);
    g.centre.swap(centre);
    g.margin.swap(margin);

    g.quiet.assign(groupCount, 1);
    for (int32_t k = 0; k < groupCount; ++k) {
        for (int32_t i = g.start[k]; i < g.start[k + 1]; ++i) {
            if (!IsAsleep(g.nodes[i]->body)) {
                g.quiet[k] = 0;
                break;
            }
        }
    }
    return true;
}

}  // namespace tb
