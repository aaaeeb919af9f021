/* States passed between builds: a world with every kind of state (joints,
 * a deleted body, the player, a held body, gravity switched off) is saved
 * to a file, stepped on, and a state file another build wrote is loaded
 * and stepped the same way. Built into the native scene_hash and into the
 * 32-bit Windows host, so a state saved by the DLL is loaded by the
 * 64-bit library and the reverse. */
#ifndef TUMBREL_STATE_EXCHANGE_H
#define TUMBREL_STATE_EXCHANGE_H

#include <stdio.h>

#include "scene_hash.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TbStateApi {
    int(TB_CALL* SaveState)(void* buffer, int capacity);
    int(TB_CALL* LoadState)(const void* buffer, int size);
    void(TB_CALL* StateHash)(unsigned int out[2]);
} TbStateApi;

/* Builds the world, writes its state to writePath and prints one line per
 * step for 60 steps; then, when readPath is not NULL, loads that file and
 * prints the same 60 steps from it. The lines are the same on every
 * build. Returns the number of failed checks (a refused load, a hash that
 * a save or a load changed, a replay that parts from the run). */
int ExchangeStates(const TbApi* api, const TbStateApi* state, const char* modelDir,
                   const char* writePath, const char* readPath, FILE* out);

#ifdef __cplusplus
}
#endif

#endif
