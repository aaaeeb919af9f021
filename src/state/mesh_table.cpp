/*
 * Sorts the world's bodies into groups with bit-identical meshes and gives each group one table
 * entry. BuildMeshTable walks the body list once, first comparing a body with its predecessor,
 * then looking up its MeshKey hash and confirming any candidate with SameMesh. The table holds
 * pointers into the live body list, so it is usable only while those bodies stay in place and
 * unchanged.
 */
#include "state/mesh_table.h"

#include <cstring>
#include <unordered_map>

#include "state/state_words.h"

namespace tb {

namespace {

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The empty test keeps memcmp from being handed the null data pointer an empty vector may
    // have.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The counts and the first few points: enough to tell different models
// apart, cheap enough to take for every body.
uint64_t MeshKey(const RigitBody& b) {
    // Everything hashed here is also compared by SameMesh, so equal meshes get equal keys and a
    // lookup by key cannot miss one.
    WordHash h;
    h.Add(static_cast<uint32_t>(b.pointCount));
    h.Add(static_cast<uint32_t>(b.vertexCount));
    h.Add(static_cast<uint32_t>(b.edgeCount));
    h.Add(static_cast<uint32_t>(b.triangleCount));
    const size_t n = b.vertices.size() < 4 ? b.vertices.size() : 4;
    for (size_t i = 0; i < n; ++i) {
        const VertexRecord& v = b.vertices[i];
        h.Add(FloatBits(v.local.x));
        h.Add(FloatBits(v.local.y));
        h.Add(FloatBits(v.local.z));
        for (float w : v.weights.w) h.Add(FloatBits(w));
    }
    return h.Value();
}

}  // namespace

bool SameMesh(const RigitBody& a, const RigitBody& b) {
    if (a.pointCount != b.pointCount || a.vertexCount != b.vertexCount ||
        a.edgeCount != b.edgeCount || a.triangleCount != b.triangleCount ||
        a.vertices.size() != b.vertices.size()) {
        return false;
    }
    // The world positions are left out because they belong to the body, not its mesh. Comparing
    // bits makes 0.0 and -0.0 different, and a NaN equal to an identical NaN.
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        const VertexRecord& va = a.vertices[i];
        const VertexRecord& vb = b.vertices[i];
        if (std::memcmp(&va.local, &vb.local, sizeof va.local) != 0 ||
            std::memcmp(&va.weights, &vb.weights, sizeof va.weights) != 0) {
            return false;
        }
    }
    return SameBytes(a.edges, b.edges) && SameBytes(a.triangles, b.triangles) &&
           SameBytes(a.triangleUVs, b.triangleUVs) && SameBytes(a.vertexInner, b.vertexInner) &&
           SameBytes(a.edgeInner, b.edgeInner);
}

MeshTable BuildMeshTable(const BodyWorld& bodies) {
    MeshTable table;
    table.meshOfBody.reserve(static_cast<size_t>(bodies.bodyCount));
    table.bodies.reserve(static_cast<size_t>(bodies.bodyCount));
    std::unordered_multimap<uint64_t, uint32_t> byKey;
    const RigitBody* last = nullptr;
    uint32_t lastMesh = 0;
    for (const RigitNode* n = bodies.head; n; n = n->next) {
        const RigitBody& body = n->body;
        table.bodies.push_back(&body);
        // Most bodies repeat the model of the body before them.
        if (last && SameMesh(*last, body)) {
            table.meshOfBody.push_back(lastMesh);
            last = &body;
            continue;
        }
        const uint64_t key = MeshKey(body);
        // One past the last mesh means "not found" and is also the index a new mesh will get. For
        // models A, A, B, A the result is meshOfBody 0, 0, 1, 0: the second A matches its
        // predecessor, the last one is found through byKey.
        uint32_t found = static_cast<uint32_t>(table.meshes.size());
        auto range = byKey.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) {
            // An equal key only nominates a mesh; different meshes may share one, hence the
            // multimap and the full comparison.
            if (SameMesh(*table.meshes[it->second], body)) {
                found = it->second;
                break;
            }
        }
        if (found == table.meshes.size()) {
            table.meshes.push_back(&body);
            byKey.emplace(key, found);
        }
        table.meshOfBody.push_back(found);
        last = &body;
        lastMesh = found;
    }
    return table;
}

}  // namespace tb
