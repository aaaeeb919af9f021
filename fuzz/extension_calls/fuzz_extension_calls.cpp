// Arbitrary bytes as a host's calls of the extension functions: meshes
// from memory with any points and indices, model text, placing bodies,
// joints between any bodies at any anchors, ray casts, removals and steps,
// every number taken raw from the input (NaN, infinities and huge values
// included). After every call no body may hold a non-finite particle,
// every joint must name live bodies, the id list must match the count, and
// a ray cast must report a live body or none.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

// Names the broken rule before aborting, so a finding says what failed.
#define Require(ok)                                                      \
    do {                                                                 \
        if (!(ok)) {                                                     \
            std::fprintf(stderr, "broken: %s (line %d)\n", #ok, __LINE__); \
            std::abort();                                                \
        }                                                                \
    } while (0)

// Reads the input front to back; past its end every value is zero.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Done() const { return at >= size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    template <typename T>
    T Raw() {
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes) b = Byte();
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    // A double: mostly a small number built from a byte, sometimes raw.
    double Number() {
        const uint8_t kind = Byte();
        if (kind < 200) return (static_cast<double>(Byte()) - 128.0) * (kind % 8 + 1) * 0.5;
        return Raw<double>();
    }
    float Point() {
        const uint8_t kind = Byte();
        if (kind < 220) return (static_cast<float>(Byte()) - 128.0f) * 0.25f;
        return Raw<float>();
    }
    // An id: mostly one of the first bodies, sometimes anything.
    int Id() {
        const uint8_t kind = Byte();
        return kind < 240 ? kind % 10 : Raw<int>();
    }
};

void CheckWorld() {
    int count = 0;
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next, ++count) {
        for (const tb::Vec3f& p : n->body.particles) {
            Require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
    }
    Require(count == TB_GetRigitNum());
    Require(TBX_GetRigitIds(nullptr, 0) == count);
    for (const tb::JointRecord& j : tb::world.joints) {
        bool a = false, b = false;
        for (const tb::RigitNode* n = tb::world.head; n; n = n->next) {
            a = a || &n->body == j.bodyA;
            b = b || &n->body == j.bodyB;
        }
        Require(a && b);
    }
}

const char kCube[] =
    "Object \"c\" {\n\tvertex 8 {\n"
    "\t\t-5 -5 -5\n\t\t5 -5 -5\n\t\t-5 5 -5\n\t\t5 5 -5\n"
    "\t\t-5 -5 5\n\t\t5 -5 5\n\t\t-5 5 5\n\t\t5 5 5\n\t}\n"
    "\tface 12 {\n"
    "\t\t3 V(0 2 6)\n\t\t3 V(0 6 4)\n\t\t3 V(1 7 3)\n\t\t3 V(1 5 7)\n"
    "\t\t3 V(0 5 1)\n\t\t3 V(0 4 5)\n\t\t3 V(2 3 7)\n\t\t3 V(2 7 6)\n"
    "\t\t3 V(0 1 3)\n\t\t3 V(0 3 2)\n\t\t3 V(4 7 5)\n\t\t3 V(4 6 7)\n\t}\n}\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBX_ResetWorld();
    Input in{data, size};
    int steps = 0;
    for (int call = 0; call < 64 && !in.Done(); ++call) {
        switch (in.Byte() % 9) {
        case 0: {  // a mesh from memory
            const int points = in.Byte() % 12 + 1;
            const int triangles = in.Byte() % 16 + 1;
            std::vector<float> p(static_cast<size_t>(points) * 3);
            for (float& v : p) v = in.Point();
            std::vector<int> t(static_cast<size_t>(triangles) * 3);
            for (int& v : t) v = static_cast<int>(in.Byte() % (points + 2)) - 1;
            int id = -5;
            const double x = in.Number();
            const double y = in.Number();
            const double z = in.Number();
            const double ax = in.Number();
            const double ay = in.Number();
            const double az = in.Number();
            const int status = TBX_AddRigitMesh(p.data(), points, t.data(), triangles, x, y, z, ax,
                                                ay, az, &id);
            Require(status == TBX_OK ? id >= 0 : id == -1);
            break;
        }
        case 1: {  // model text, a cube or a cut of one
            const size_t length = in.Byte() % 2 == 0 ? sizeof kCube - 1 : in.Byte() % sizeof kCube;
            double v[6];
            for (double& x : v) x = in.Number();  // in input order
            int first = -5, count = -5;
            TBX_AddRigitObjectText(kCube, static_cast<int>(length), v[0], v[1], v[2], v[3], v[4],
                                   v[5], &first, &count, nullptr, 0);
            Require(count >= 0 && (count == 0) == (first == -1));
            break;
        }
        case 2: {  // place a body
            const int id = in.Id();
            const double p[3] = {in.Number(), in.Number(), in.Number()};
            const double a[3] = {in.Number(), in.Number(), in.Number()};
            TBX_SetRigitPose(id, p, a);
            break;
        }
        case 3: {  // a joint between any two bodies
            const int kind = in.Byte() % 3;
            const int a = in.Id();
            const double pa[3] = {in.Number(), in.Number(), in.Number()};
            const int b = in.Id();
            const double pb[3] = {in.Number(), in.Number(), in.Number()};
            const double rest = in.Number();
            const double stiffness = in.Number() * 0.01;
            const int motor = in.Byte() % 2;
            const int before = TBX_GetJointNum();
            const int index = TBX_AddJoint(kind, a, pa, b, pb, rest, stiffness, motor);
            Require(index < 0 ? TBX_GetJointNum() == before : index == before);
            break;
        }
        case 4: {  // a ray cast
            const double o[3] = {in.Number(), in.Number(), in.Number()};
            const double d[3] = {in.Number(), in.Number(), in.Number()};
            int id = -5;
            double distance = -1, point[3];
            const double reach = in.Number() * 10;
            const int mask = in.Byte() % 8;
            const int hit = TBX_RayCast(o, d, reach, mask, &id, &distance, point);
            Require(hit == 1 ? id >= 0 && distance >= 0 : id == -1);
            break;
        }
        case 5: {  // steps
            const int n = in.Byte() % 8 + 1;
            for (int s = 0; s < n && steps < 200; ++s, ++steps) TB_Oparation();
            break;
        }
        case 6: TBX_RemoveJointsOf(in.Id()); break;
        case 7: TBX_WakeRigit(in.Id()); break;
        case 8: {  // the classic setters and deletion in between
            const int id = in.Id();
            if (in.Byte() % 2) {
                TB_SetRigitFlag(id, 4);
                TB_Delete();
            } else {
                TB_SetRigitPlayer(id);
            }
            break;
        }
        }
        CheckWorld();
    }
    TBX_ResetWorld();
    return 0;
}
