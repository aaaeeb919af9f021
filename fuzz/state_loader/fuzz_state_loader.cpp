// Arbitrary bytes as a saved world state. The first byte chooses how the
// rest is used: bit 0 clear, as the whole buffer (header and all); set, as
// the payload behind a header with the right size and checksum, so that
// the checks behind the checksum are reached. Bit 1 steps a loaded world
// on three threads. A refused buffer must leave the
// world's hash as it was; an accepted one must step without fault, be
// drawn and queried, and save to a state that loads again with the same
// hash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/add_objects.h"
#include "model/model_file.h"
#include "state/state_words.h"
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

const char kCube[] =
    "Object \"c\" {\n"
    "\tvertex 8 {\n"
    "\t\t-5 -5 -5\n\t\t5 -5 -5\n\t\t-5 5 -5\n\t\t5 5 -5\n"
    "\t\t-5 -5 5\n\t\t5 -5 5\n\t\t-5 5 5\n\t\t5 5 5\n"
    "\t}\n"
    "\tface 12 {\n"
    "\t\t3 V(0 2 6)\n\t\t3 V(0 6 4)\n\t\t3 V(1 7 3)\n\t\t3 V(1 5 7)\n"
    "\t\t3 V(0 5 1)\n\t\t3 V(0 4 5)\n\t\t3 V(2 3 7)\n\t\t3 V(2 7 6)\n"
    "\t\t3 V(0 1 3)\n\t\t3 V(0 3 2)\n\t\t3 V(4 7 5)\n\t\t3 V(4 6 7)\n"
    "\t}\n"
    "}\n";

uint64_t Hash() {
    unsigned int h[2] = {0, 0};
    TBX_StateHash(h);
    return h[0] | (static_cast<uint64_t>(h[1]) << 32);
}

std::vector<uint8_t> Sealed(const uint8_t* payload, size_t size) {
    const size_t words = size / 4;
    std::vector<uint8_t> b(tb::kStateHeaderBytes + 4 * words);
    tb::WordHash h;
    for (size_t i = 0; i < words; ++i) {
        const uint32_t w = tb::LoadWord(payload + 4 * i);
        tb::StoreWord(&b[tb::kStateHeaderBytes + 4 * i], w);
        h.Add(w);
    }
    const uint64_t v = h.Value();
    tb::StoreWord(&b[0], tb::kStateMagic);
    tb::StoreWord(&b[4], tb::kStateVersion);
    tb::StoreWord(&b[8], static_cast<uint32_t>(b.size()));
    tb::StoreWord(&b[12], static_cast<uint32_t>(v));
    tb::StoreWord(&b[16], static_cast<uint32_t>(v >> 32));
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tb::ModelFile cube = tb::ModelFileFromText(kCube);
    if (size < 1) return 0;

    // A world to be left alone by a refused load.
    tb::ResetWorld();
    auto node = std::make_unique<tb::RigitNode>();
    tb::ModelObject object;
    Require(tb::MakeBodyFromObject(cube, 0, {0, 20, 0}, object, node->body, nullptr));
    tb::AppendBody(node.release());
    TB_Oparation();
    const uint64_t before = Hash();

    std::vector<uint8_t> buffer;
    if (data[0] & 1) {
        buffer = Sealed(data + 1, size - 1);
    } else {
        buffer.assign(data + 1, data + size);
    }
    const int code = TBX_LoadState(buffer.data(), static_cast<int>(buffer.size()));
    if (code != TBX_OK) {
        Require(code < 0);
        Require(Hash() == before);
        Require(TB_GetRigitNum() == 1);
        tb::ResetWorld();
        return 0;
    }

    TBX_SetThreadCount((data[0] & 2) ? 3 : 1);
    // Saving shares equal meshes, so it never takes more than was loaded.
    Require(TBX_SaveState(nullptr, 0) <= static_cast<int>(buffer.size()));
    for (int step = 0; step < 6; ++step) {
        TB_Oparation();
        for (tb::RigitNode* n = tb::world.head; n; n = n->next) {
            const int triangles = TB_GetRigitTnum(n->body.id);
            const TB_DrawVertex* poly = TB_GetRigitPoly(n->body.id);
            if (triangles > 0) Require(poly != nullptr);
        }
        int held = 0;
        double distance = 0;
        TB_GetRigitHand(&held, &distance);
        Require(held == -1 || tb::FindBody(held) != nullptr);
    }
    // What the step made of the world saves and loads again.
    std::vector<uint8_t> again(static_cast<size_t>(TBX_SaveState(nullptr, 0)));
    Require(TBX_SaveState(again.data(), static_cast<int>(again.size())) ==
            static_cast<int>(again.size()));
    const uint64_t stepped = Hash();
    const int reload = TBX_LoadState(again.data(), static_cast<int>(again.size()));
    // The steps may carry a hostile world out of float range, which a
    // load refuses; anything else must load.
    Require(reload == TBX_OK || reload == TBX_ERROR_STATE_VALUE);
    if (reload == TBX_OK) Require(Hash() == stepped);
    TBX_SetThreadCount(1);
    tb::ResetWorld();
    return 0;
}
