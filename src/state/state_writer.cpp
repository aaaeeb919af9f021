// Every field is written as one word, in the order docs/state-format.md
// gives; one encoder serves counting, writing and hashing, so the three
// can never disagree.
#include "state/state_writer.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "state/state_words.h"

namespace tb {

namespace {

// Ignores the values, so a run of the encoder yields just the number of payload words.
struct CountSink {
    uint64_t words = 0;
    void Put(uint32_t) { ++words; }
};

// Stores and hashes in one pass. It has no end pointer, so the caller must supply a buffer large
// enough for all the words.
struct WriteSink {
    uint8_t* out;
    WordHash hash;
    void Put(uint32_t w) {
        StoreWord(out, w);
        out += 4;
        hash.Add(w);
    }
};

struct HashSink {
    WordHash hash;
    void Put(uint32_t w) { hash.Add(w); }
};

// List indices of bodies, found by address.
class BodyIndex {
public:
    explicit BodyIndex(const std::vector<const RigitBody*>& bodies) {
        sorted_.reserve(bodies.size());
        for (size_t i = 0; i < bodies.size(); ++i) {
            // Each entry keeps the original list position, because sorting by address loses it.
            // Bodies at 0x300, 0x100, 0x200 become (0x100, 1), (0x200, 2), (0x300, 0), and looking
            // up 0x300 gives 0.
            sorted_.emplace_back(bodies[i], static_cast<int32_t>(i));
        }
        std::sort(sorted_.begin(), sorted_.end(), Before);
    }
    // -1 for none (or a body the list does not hold).
    int32_t Of(const RigitBody* body) const {
        // Null is answered before the search, so it works with an empty index too; EncodePayload
        // depends on that.
        if (!body) return -1;
        // The 0 in the probe has no effect, since Before compares addresses only. lower_bound may
        // stop at a different body, hence the equality test.
        auto it = std::lower_bound(sorted_.begin(), sorted_.end(),
                                   std::make_pair(body, int32_t{0}), Before);
        return it != sorted_.end() && it->first == body ? it->second : -1;
    }

private:
    using Entry = std::pair<const RigitBody*, int32_t>;
    static bool Before(const Entry& a, const Entry& b) {
        // std::less orders any two pointers consistently, which plain < does not promise for
        // separately allocated objects.
        return std::less<const RigitBody*>()(a.first, b.first);
    }
    std::vector<Entry> sorted_;
};

template <class Sink>
class Encoder {
public:
    // Keeps a reference, so the count, write position or hash builds up in the caller's sink and
    // can be read there afterwards.
    explicit Encoder(Sink& sink) : s_(sink) {}
    void Int(int32_t v) { s_.Put(static_cast<uint32_t>(v)); }
    void Word(uint32_t v) { s_.Put(v); }
    void Float(float f) { s_.Put(FloatBits(f)); }
    void Vec(Vec3f v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Weights(const TetraWeights& w) {
        for (float f : w.w) Float(f);
    }

private:
    Sink& s_;
};

// Array lengths are not written; ReadMesh derives them from the four counts. Each array must
// therefore hold as many elements as its count says, or all later words would be read out of
// place.
template <class Sink>
void EncodeMesh(Encoder<Sink>& e, const RigitBody& b) {
    e.Int(b.pointCount);
    e.Int(b.vertexCount);
    e.Int(b.edgeCount);
    e.Int(b.triangleCount);
    // World positions are skipped here and written by EncodeBody, as they differ between bodies
    // sharing a mesh.
    for (const VertexRecord& v : b.vertices) {
        e.Vec(v.local);
        e.Weights(v.weights);
    }
    for (const EdgePair& p : b.edges) {
        e.Int(p.a);
        e.Int(p.b);
    }
    for (const TriangleIndices& t : b.triangles) {
        for (int32_t i : t.i) e.Int(i);
    }
    for (const TriangleUV& uv : b.triangleUVs) {
        for (float f : uv.uv) e.Float(f);
    }
    if (HasInnerVertices(b)) {
        for (int32_t i : b.vertexInner) e.Int(i);
        for (int32_t i : b.edgeInner) e.Int(i);
    }
}

template <class Sink>
void EncodeBody(Encoder<Sink>& e, const RigitBody& b, uint32_t mesh) {
    e.Word(mesh);
    e.Int(b.id);
    e.Int(b.groupId);
    // The byte is widened to a whole word; ReadBody refuses anything above 0xFF when narrowing it
    // again.
    e.Word(b.flag);
    e.Int(b.restFrames);
    e.Float(b.gravity);
    e.Float(b.damping);
    for (const Vec3f& p : b.particles) e.Vec(p);
    for (const Vec3f& p : b.previous) e.Vec(p);
    for (const Vec3f& v : b.velocity) e.Vec(v);
    e.Float(b.edgeLength);
    e.Vec(b.axisX);
    e.Vec(b.axisY);
    e.Vec(b.axisZ);
    e.Vec(b.position);
    e.Float(b.motion);
    e.Vec(b.contactPush);
    e.Float(b.mass);
    e.Float(b.friction);
    e.Float(b.radius);
    // Nothing records the length of this tail. The reader expects pointCount positions and then
    // vertexCount start points, taken from the mesh.
    for (const VertexRecord& v : b.vertices) e.Vec(v.world);
    for (const Vec3f& p : b.startPoints) e.Vec(p);
}

template <class Sink>
void EncodeJoint(Encoder<Sink>& e, const JointRecord& j, const BodyIndex& index) {
    // Both bodies must be in the world's list, because a missing one is written as -1, which
    // ReadJoint refuses.
    e.Int(index.Of(j.bodyA));
    e.Int(index.Of(j.bodyB));
    e.Int(j.kind);
    e.Word(j.motor);
    e.Vec(j.anchorA);
    e.Vec(j.anchorB);
    e.Weights(j.weightsA);
    e.Weights(j.weightsB);
    e.Float(j.restLength);
    e.Float(j.stiffness);
}

template <class Sink>
void EncodePayload(const MeshTable& table, Sink& sink) {
    Encoder<Sink> e(sink);
    // Without joints, player or held body there is no pointer to resolve, so the sort is spared
    // and an empty index answers -1 for the two null pointers.
    const bool needIndex =
        !world.joints.empty() || world.playerBody != nullptr || world.hand.heldBody != nullptr;
    const BodyIndex index(needIndex ? table.bodies : std::vector<const RigitBody*>{});

    // The three counts come first because the reader checks them against the remaining words
    // before it allocates anything.
    e.Word(static_cast<uint32_t>(table.bodies.size()));
    e.Word(static_cast<uint32_t>(table.meshes.size()));
    e.Word(static_cast<uint32_t>(world.joints.size()));
    e.Int(world.groupCounter);
    e.Word(gravitySwitch ? 1u : 0u);
    e.Int(index.Of(world.playerBody));
    e.Int(index.Of(world.hand.heldBody));
    for (const Vec3f& o : world.playerOffsets) e.Vec(o);

    const HandState& hand = world.hand;
    e.Vec(hand.grabLocal);
    for (const Vec3f& o : hand.grabOffsets) e.Vec(o);
    for (const Vec3f& t : hand.carryTargets) e.Vec(t);
    e.Vec(hand.handOrigin);
    e.Float(hand.handDistance);
    e.Float(hand.handYaw);
    e.Float(hand.handPitch);
    e.Float(hand.handTurn);
    e.Float(hand.handTilt);
    e.Int(hand.handMode);
    e.Int(hand.handSignKeep);
    e.Int(hand.handViewTurn);
    e.Vec(handPoint);

    for (const RigitBody* mesh : table.meshes) EncodeMesh(e, *mesh);
    // List order is what gives the player, held and joint indices their meaning, and the reader
    // rebuilds the list in this order.
    for (size_t i = 0; i < table.bodies.size(); ++i) {
        EncodeBody(e, *table.bodies[i], table.meshOfBody[i]);
    }
    for (const JointRecord& j : world.joints) EncodeJoint(e, j, index);
}

}  // namespace

// Runs the full encoder without storing anything. A world with no bodies or joints has just the
// 60-word world block, giving 20 + 4 * 60 = 260 bytes.
uint64_t SavedStateSize(const MeshTable& table) {
    CountSink count;
    EncodePayload(table, count);
    return kStateHeaderBytes + 4 * count.words;
}

// The buffer must hold SavedStateSize(table) bytes, and the world must not change between the two
// calls, since both read the live bodies through the table.
void WriteSavedState(const MeshTable& table, uint8_t* out) {
    WriteSink sink{out + kStateHeaderBytes, WordHash{}};
    EncodePayload(table, sink);
    // The header is filled in last because its size and checksum are known only after the payload
    // has been written; sink.out then points just past the end.
    const uint64_t size = static_cast<uint64_t>(sink.out - out);
    const uint64_t checksum = sink.hash.Value();
    StoreWord(out + 0, kStateMagic);
    StoreWord(out + 4, kStateVersion);
    StoreWord(out + 8, static_cast<uint32_t>(size));
    StoreWord(out + 12, static_cast<uint32_t>(checksum));
    StoreWord(out + 16, static_cast<uint32_t>(checksum >> 32));
}

// Gives the same value WriteSavedState would store as the checksum for the current world, without
// needing a buffer. The header words are not part of it.
uint64_t WorldStateHash() {
    const MeshTable table = BuildMeshTable(world);
    HashSink sink;
    EncodePayload(table, sink);
    return sink.hash.Value();
}

}  // namespace tb
