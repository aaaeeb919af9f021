// Every count is checked against the words that are left before anything
// is allocated for it, so no buffer makes the reader allocate more than a
// small multiple of its own size; every index is checked against the
// array it names, and every number a body computes with must be finite.
#include "state/state_reader.h"

#include <cmath>

#include "joints/joint_file.h"
#include "state/state_words.h"

namespace tb {

namespace {

// Words of the fixed parts: the world block, and the least a mesh, a body
// and a joint can take.
constexpr uint64_t kWorldWords = 7 + 12 + 3 + 12 + 12 + 3 + 5 + 3 + 3;
// The four counts; the arrays after them are reserved once the counts are known.
constexpr uint64_t kMeshLeastWords = 4;
// Adds up to 63 words, in the order ReadBody takes them; 36 is three sets of four vectors. It must
// change together with ReadBody and EncodeBody.
constexpr uint64_t kBodyFixedWords = 5 + 2 + 36 + 1 + 9 + 3 + 1 + 3 + 3;
constexpr uint64_t kJointWords = 4 + 6 + 8 + 2;
constexpr int32_t kLargestId = 0x7FFFFFFE;  // the next id must still fit

// An exponent field of all ones marks infinity or NaN. 0x7F7FFFFF, the largest finite float,
// passes; 0x7F800000, infinity, does not.
bool FiniteBits(uint32_t w) { return (w & 0x7F800000u) != 0x7F800000u; }

// A cursor with two counters: left_ is what nobody has claimed, reserved_ what is claimed but not
// yet read. Word does no bounds check of its own, so each read must be covered by an earlier Need
// that returned true.
class WordReader {
public:
    WordReader(const uint8_t* p, uint64_t words) : p_(p), left_(words) {}
    // Reserves the next n words; false when fewer are left.
    bool Need(uint64_t n) {
        // Comparing before subtracting keeps the unsigned counter from wrapping, and a refused
        // request leaves the reader as it was.
        if (n > left_) return false;
        left_ -= n;
        reserved_ += n;
        return true;
    }
    uint64_t Left() const { return left_; }
    // Reads a reserved word.
    uint32_t Word() {
        --reserved_;
        const uint32_t w = LoadWord(p_);
        p_ += 4;
        return w;
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }
    // Any bit pattern (values the simulation never divides by or indexes
    // with, such as the host's hand settings).
    float AnyFloat() { return BitsFloat(Word()); }
    // A finite float; clears ok otherwise.
    float Finite(bool& ok) {
        // Reading goes on after a bad value and ok is never set back to true, so a caller can read
        // a whole block and test the flag once.
        const uint32_t w = Word();
        if (!FiniteBits(w)) ok = false;
        return BitsFloat(w);
    }
    Vec3f FiniteVec(bool& ok) {
        const float x = Finite(ok);
        const float y = Finite(ok);
        const float z = Finite(ok);
        return {x, y, z};
    }
    Vec3f AnyVec() {
        const float x = AnyFloat();
        const float y = AnyFloat();
        const float z = AnyFloat();
        return {x, y, z};
    }
    TetraWeights FiniteWeights(bool& ok) {
        TetraWeights w;
        for (float& f : w.w) f = Finite(ok);
        return w;
    }

private:
    const uint8_t* p_;
    uint64_t left_;
    uint64_t reserved_ = 0;
};

bool IndexIn(int32_t i, int32_t count) { return i >= 0 && i < count; }

// The mesh fields of a body: counts, vertices (local and weights),
// edges, triangles, texture coordinates, inner vertex links.
StateProblem ReadMesh(WordReader& r, RigitBody& m) {
    if (!r.Need(kMeshLeastWords)) return StateProblem::Layout;
    m.pointCount = r.Int();
    m.vertexCount = r.Int();
    m.edgeCount = r.Int();
    m.triangleCount = r.Int();
    // Negative counts must be refused before the casts below, which would turn them into huge
    // unsigned numbers.
    if (m.vertexCount < 1 || m.pointCount < m.vertexCount || m.edgeCount < 0 ||
        m.triangleCount < 0) {
        return StateProblem::Layout;
    }
    // Only the four counts are filled in at this point, so the answer has to follow from them.
    // EncodeMesh asks the same question to decide whether the links are written.
    const bool inner = HasInnerVertices(m);
    const uint64_t points = static_cast<uint64_t>(m.pointCount);
    const uint64_t vertices = static_cast<uint64_t>(m.vertexCount);
    const uint64_t edges = static_cast<uint64_t>(m.edgeCount);
    const uint64_t triangles = static_cast<uint64_t>(m.triangleCount);
    // A point takes 3 position and 4 weight words, an edge 2, a triangle 3 indices and 6 texture
    // floats. With 8 points, 12 edges, 12 triangles and no inner links that is 56 + 24 + 108 = 188
    // words. Counts below 2^31 cannot overflow the 64-bit sum.
    const uint64_t words = 7 * points + 2 * edges + 9 * triangles + (inner ? vertices + edges : 0);
    if (!r.Need(words)) return StateProblem::Layout;

    bool finite = true;
    bool inRange = true;
    m.vertices.resize(points);
    for (VertexRecord& v : m.vertices) {
        // The mesh carries no world positions; ReadBody fills them in each body's own copy.
        v.world = {0, 0, 0};
        v.local = r.FiniteVec(finite);
        v.weights = r.FiniteWeights(finite);
    }
    m.edges.resize(edges);
    for (EdgePair& e : m.edges) {
        e.a = r.Int();
        e.b = r.Int();
        inRange = inRange && IndexIn(e.a, m.pointCount) && IndexIn(e.b, m.pointCount);
    }
    m.triangles.resize(triangles);
    for (TriangleIndices& t : m.triangles) {
        for (int32_t& i : t.i) {
            i = r.Int();
            inRange = inRange && IndexIn(i, m.pointCount);
        }
    }
    m.triangleUVs.resize(triangles);
    for (TriangleUV& uv : m.triangleUVs) {
        for (float& f : uv.uv) f = r.Finite(finite);
    }
    m.vertexInner.clear();
    m.edgeInner.clear();
    if (inner) {
        m.vertexInner.resize(vertices);
        for (int32_t& i : m.vertexInner) {
            i = r.Int();
            inRange = inRange && IndexIn(i, m.pointCount);
        }
        m.edgeInner.resize(edges);
        for (int32_t& i : m.edgeInner) {
            i = r.Int();
            inRange = inRange && IndexIn(i, m.pointCount);
        }
    }
    // A bad index is reported ahead of a non-finite number when the mesh has both.
    if (!inRange) return StateProblem::Layout;
    if (!finite) return StateProblem::Value;
    return StateProblem::None;
}

StateProblem ReadBody(WordReader& r, const std::vector<RigitBody>& meshes, uint32_t& nextMesh,
                      RigitBody& b) {
    if (!r.Need(kBodyFixedWords)) return StateProblem::Layout;
    const uint32_t mesh = r.Word();
    // Meshes are numbered in the order of their first body.
    if (mesh > nextMesh || mesh >= meshes.size()) return StateProblem::Layout;
    // The first use of a mesh moves the limit up by one. Mesh numbers 0, 0, 1, 0, 2 are accepted,
    // while 0, 2 is refused because mesh 1 has not appeared yet.
    if (mesh == nextMesh) ++nextMesh;
    b.id = r.Int();
    b.groupId = r.Int();
    const uint32_t flag = r.Word();
    b.restFrames = r.Int();
    bool finite = true;
    b.gravity = r.Finite(finite);
    b.damping = r.Finite(finite);
    for (Vec3f& p : b.particles) p = r.FiniteVec(finite);
    for (Vec3f& p : b.previous) p = r.FiniteVec(finite);
    for (Vec3f& v : b.velocity) v = r.FiniteVec(finite);
    b.edgeLength = r.Finite(finite);
    b.axisX = r.FiniteVec(finite);
    b.axisY = r.FiniteVec(finite);
    b.axisZ = r.FiniteVec(finite);
    b.position = r.FiniteVec(finite);
    b.motion = r.Finite(finite);
    b.contactPush = r.FiniteVec(finite);
    b.mass = r.Finite(finite);
    b.friction = r.Finite(finite);
    b.radius = r.Finite(finite);
    // The flag is tested as a full word, before narrowing: 256 would otherwise become 0 unnoticed.
    if (flag > 0xFF || b.restFrames < 0 || b.groupId < 0) return StateProblem::Value;
    b.flag = static_cast<uint8_t>(flag);

    const RigitBody& m = meshes[mesh];
    b.pointCount = m.pointCount;
    b.vertexCount = m.vertexCount;
    b.edgeCount = m.edgeCount;
    b.triangleCount = m.triangleCount;
    // The part whose length depends on the mesh: a world position per point and a start point per
    // vertex. A mesh with 8 of each needs 24 + 24 = 48 words beyond the fixed 63.
    const uint64_t words = 3 * static_cast<uint64_t>(m.pointCount) +
                           3 * static_cast<uint64_t>(m.vertexCount);
    if (!r.Need(words)) return StateProblem::Layout;
    // Copies the local positions and weights along with zeroed world positions, which the next
    // loop overwrites.
    b.vertices = m.vertices;
    for (VertexRecord& v : b.vertices) v.world = r.FiniteVec(finite);
    b.startPoints.resize(static_cast<size_t>(m.vertexCount));
    for (Vec3f& p : b.startPoints) p = r.FiniteVec(finite);
    b.edges = m.edges;
    b.triangles = m.triangles;
    b.triangleUVs = m.triangleUVs;
    b.vertexInner = m.vertexInner;
    b.edgeInner = m.edgeInner;
    // The finite flag covers both the fixed fields and the positions. Radius must be strictly
    // positive, so zero is refused too.
    if (!finite || !(b.radius > 0.0f)) return StateProblem::Value;
    return StateProblem::None;
}

// The joint file's rules for anchors, rest length, stiffness and weights;
// a joint to a world point has that point as its second anchor, which
// need only be finite.
bool JointUsable(const JointRecord& j, bool sameBody) {
    JoyRecord e{};
    e.kind = j.kind;
    e.anchorA = j.anchorA;
    // When both ends name the same body, anchorB is a world point, so a zero vector takes its
    // place in the anchor rules. The real value is tested for finiteness at the end.
    e.anchorB = sameBody ? Vec3f{0, 0, 0} : j.anchorB;
    e.stiffness = j.stiffness;
    e.restLength = j.restLength;
    e.motor = j.motor;
    e.weightsA = j.weightsA;
    e.weightsB = j.weightsB;
    if (JoyRecordProblem(e) != nullptr) return false;
    return std::isfinite(j.anchorB.x) && std::isfinite(j.anchorB.y) && std::isfinite(j.anchorB.z);
}

StateProblem ReadJoint(WordReader& r, int32_t bodyCount, StagedJoint& out) {
    // Reserved with the joint count.
    out.bodyA = r.Int();
    out.bodyB = r.Int();
    JointRecord& j = out.record;
    // The pointers stay null while the joint is staged; InstallStagedWorld sets them from the two
    // indices.
    j.bodyA = nullptr;
    j.bodyB = nullptr;
    j.kind = r.Int();
    const uint32_t motor = r.Word();
    // The floats are read without a test here because JointUsable judges them once the whole
    // record is in place.
    j.anchorA = r.AnyVec();
    j.anchorB = r.AnyVec();
    for (float& f : j.weightsA.w) f = r.AnyFloat();
    for (float& f : j.weightsB.w) f = r.AnyFloat();
    j.restLength = r.AnyFloat();
    j.stiffness = r.AnyFloat();
    // Both ends must name a real body; unlike the player and held indices, -1 is not accepted.
    if (!IndexIn(out.bodyA, bodyCount) || !IndexIn(out.bodyB, bodyCount)) {
        return StateProblem::Layout;
    }
    if (motor > 0xFF) return StateProblem::Value;
    j.motor = static_cast<uint8_t>(motor);
    if (!JointUsable(j, out.bodyA == out.bodyB)) return StateProblem::Value;
    return StateProblem::None;
}

// Reads the blocks in the order EncodePayload writes them: world, meshes, bodies, joints. Later
// blocks depend on earlier ones, since bodies take their array sizes from meshes and joints are
// checked against the body count.
StateProblem ReadPayload(WordReader& r, StagedWorld& out) {
    if (!r.Need(kWorldWords)) return StateProblem::Layout;
    const uint32_t bodyCount = r.Word();
    const uint32_t meshCount = r.Word();
    const uint32_t jointCount = r.Word();
    out.groupCounter = r.Int();
    const uint32_t gravity = r.Word();
    out.player = r.Int();
    out.held = r.Int();
    bool finite = true;
    for (Vec3f& o : out.playerOffsets) o = r.FiniteVec(finite);
    HandState& hand = out.hand;
    // Starts from defaults so that fields without a word in the format, such as heldBody, do not
    // keep old values.
    hand = HandState{};
    hand.grabLocal = r.AnyVec();
    for (Vec3f& o : hand.grabOffsets) o = r.AnyVec();
    for (Vec3f& t : hand.carryTargets) t = r.AnyVec();
    hand.handOrigin = r.AnyVec();
    hand.handDistance = r.AnyFloat();
    hand.handYaw = r.AnyFloat();
    hand.handPitch = r.AnyFloat();
    hand.handTurn = r.AnyFloat();
    hand.handTilt = r.AnyFloat();
    hand.handMode = r.Int();
    hand.handSignKeep = r.Int();
    hand.handViewTurn = r.Int();
    out.handPoint = r.AnyVec();

    // What the counts promise must fit in what is left, before anything
    // is allocated for them.
    const uint64_t least = kMeshLeastWords * meshCount + kBodyFixedWords * bodyCount +
                           kJointWords * jointCount;
    // For 1 mesh, 2 bodies and no joints the minimum is 4 + 126 = 130 words. The constants are
    // 64-bit, so the products cannot wrap for any 32-bit counts.
    if (least > r.Left()) return StateProblem::Layout;
    // Each mesh needs a body that uses it and each body needs a mesh, so these counts could not be
    // satisfied.
    if (meshCount > bodyCount || (bodyCount > 0 && meshCount == 0)) return StateProblem::Layout;
    if (bodyCount > 0x7FFFFFFFu) return StateProblem::Layout;
    const int32_t bodies = static_cast<int32_t>(bodyCount);
    if (gravity > 1) return StateProblem::Value;
    out.gravitySwitch = gravity == 1;
    // -1 stands for no body; any other value must be a place in the list.
    if (!(out.player == -1 || IndexIn(out.player, bodies)) ||
        !(out.held == -1 || IndexIn(out.held, bodies))) {
        return StateProblem::Layout;
    }
    // Refusing the largest int32 as well as negatives keeps groupCounter + 1 representable.
    if (!finite || out.groupCounter < 0 || out.groupCounter == 0x7FFFFFFF) {
        return StateProblem::Value;
    }

    // Temporary templates: each body copies its mesh from here, and they are gone when the
    // function returns.
    std::vector<RigitBody> meshes(meshCount);
    for (RigitBody& m : meshes) {
        const StateProblem p = ReadMesh(r, m);
        if (p != StateProblem::None) return p;
    }
    out.nodes.clear();
    out.nodes.reserve(bodyCount);
    uint32_t nextMesh = 0;
    // Starting at -1 lets the first id be 0. Gaps are allowed, repeats are not: 3, 7 passes and 3,
    // 3 fails.
    int32_t lastId = -1;
    for (uint32_t i = 0; i < bodyCount; ++i) {
        out.nodes.push_back(std::make_unique<RigitNode>());
        RigitBody& b = out.nodes.back()->body;
        const StateProblem p = ReadBody(r, meshes, nextMesh, b);
        if (p != StateProblem::None) return p;
        // Ids grow along the list (the next id is the last one plus one).
        if (b.id <= lastId || b.id > kLargestId) return StateProblem::Value;
        lastId = b.id;
    }
    if (nextMesh != meshCount) return StateProblem::Layout;  // a mesh no body uses

    // The earlier minimum was only an estimate for all blocks together; meshes and bodies may have
    // used up more since, so the joints must be reserved now.
    if (!r.Need(kJointWords * jointCount)) return StateProblem::Layout;
    out.joints.resize(jointCount);
    for (StagedJoint& j : out.joints) {
        const StateProblem p = ReadJoint(r, bodies, j);
        if (p != StateProblem::None) return p;
    }
    // Words left over mean the counts do not describe the payload.
    if (r.Left() != 0) return StateProblem::Layout;
    return StateProblem::None;
}

}  // namespace

StateProblem DecodeSavedState(const uint8_t* bytes, size_t size, StagedWorld& out) {
    if (!bytes || size < kStateHeaderBytes) return StateProblem::Truncated;
    if (LoadWord(bytes) != kStateMagic) return StateProblem::Magic;
    if (LoadWord(bytes + 4) != kStateVersion) return StateProblem::Version;
    const uint32_t recorded = LoadWord(bytes + 8);
    // Once both comparisons pass, recorded equals size, so the payload length computed below stays
    // within the buffer.
    if (recorded > size) return StateProblem::Truncated;
    if (recorded < size) return StateProblem::Size;
    // The payload must be whole words: a size of 262 leaves 2 bytes over and is refused.
    if (recorded < kStateHeaderBytes || recorded % 4 != 0) return StateProblem::Layout;
    const uint64_t checksum =
        LoadWord(bytes + 12) | (static_cast<uint64_t>(LoadWord(bytes + 16)) << 32);
    const uint64_t words = (recorded - kStateHeaderBytes) / 4;
    const uint8_t* payload = bytes + kStateHeaderBytes;
    WordHash hash;
    // Hashes the same words in the same order as WriteSink did, and does so before a single field
    // is decoded.
    for (uint64_t i = 0; i < words; ++i) hash.Add(LoadWord(payload + 4 * i));
    if (hash.Value() != checksum) return StateProblem::Checksum;
    WordReader reader(payload, words);
    return ReadPayload(reader, out);
}

// Repeats none of the decoder's checks and uses the staged indices directly, so it must be given
// only a world for which DecodeSavedState returned None.
void InstallStagedWorld(StagedWorld& staged) {
    // Everything that allocates happens before the live world is cleared.
    std::vector<RigitBody*> bodies;
    bodies.reserve(staged.nodes.size());
    // Maps list indices to addresses. These remain valid below because release hands over each
    // heap node without moving it.
    for (const std::unique_ptr<RigitNode>& node : staged.nodes) bodies.push_back(&node->body);
    std::vector<JointRecord> joints;
    joints.reserve(staged.joints.size());
    for (const StagedJoint& j : staged.joints) {
        JointRecord record = j.record;
        record.bodyA = bodies[static_cast<size_t>(j.bodyA)];
        record.bodyB = bodies[static_cast<size_t>(j.bodyB)];
        joints.push_back(record);
    }

    // The loop below appends, so it relies on the list being empty and bodyCount being zero after
    // this call.
    ClearWorld();
    for (std::unique_ptr<RigitNode>& owned : staged.nodes) {
        // From here the world's list owns the node, and the staged pointer is null.
        RigitNode* node = owned.release();
        node->prev = world.tail;
        node->next = nullptr;
        if (world.tail) {
            world.tail->next = node;
        } else {
            world.head = node;
        }
        world.tail = node;
        world.bodyCount += 1;
    }
    staged.nodes.clear();
    staged.joints.clear();
    // Swapping allocates nothing; whatever the world's vector held is freed with the local one on
    // return.
    world.joints.swap(joints);
    world.groupCounter = staged.groupCounter;
    gravitySwitch = staged.gravitySwitch;
    world.playerBody = staged.player >= 0 ? bodies[static_cast<size_t>(staged.player)] : nullptr;
    for (int k = 0; k < 4; ++k) world.playerOffsets[k] = staged.playerOffsets[k];
    world.hand = staged.hand;
    // Has to follow the assignment of the whole hand, which would overwrite the pointer with the
    // staged, unset one.
    world.hand.heldBody = staged.held >= 0 ? bodies[static_cast<size_t>(staged.held)] : nullptr;
    handPoint = staged.handPoint;
}

}  // namespace tb
