// Extension calls on the whole world: its live ids, the player, the
// gravity switch, and a reset to the state of a freshly loaded library.
#include "step/threaded_pairs.h"
#include "tumbrel/tumbrel_ext.h"
#include "world/world.h"

extern "C" {

TB_API int TB_CALL TBX_GetGravitySwitch(void) { return tb::gravitySwitch ? 1 : 0; }

TB_API int TB_CALL TBX_GetRigitIds(int* out, int capacity) {
    int count = 0;
    for (const tb::RigitNode* n = tb::world.head; n; n = n->next, ++count) {
        if (out && count < capacity) out[count] = n->body.id;
    }
    return count;
}

TB_API int TB_CALL TBX_GetRigitPlayer(void) {
    return tb::world.playerBody ? tb::world.playerBody->id : -1;
}

TB_API void TB_CALL TBX_ResetWorld(void) {
    tb::ResetWorld();
    tb::StopStepThreads();  // as TB_RigitEnd: no worker outlives an emptied world
}

}  // extern "C"
