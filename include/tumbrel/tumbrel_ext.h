/* Tumbrel extension functions: what a game engine needs beyond the twenty
 * classic TB_ functions of tumbrel.h, which stay exactly as they are.
 *
 * The TBX_ functions act on the same one world and are exported by the
 * same shared library and the same Tumbrel.dll (there at fixed ordinals
 * from 200 on, undecorated names, the same calling convention). Like the
 * classic functions they are called from one thread, between steps.
 * Unknown ids and NULL pointers do nothing and give zeros out; a function
 * that can fail returns 0 on success or one of the negative TBX_ERROR_
 * codes below.
 *
 * This header compiles as C and as C++. */
#ifndef TUMBREL_TUMBREL_EXT_H
#define TUMBREL_TUMBREL_EXT_H

#include "tumbrel/tumbrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ----------------------------------------------------- */
#define TBX_OK 0
#define TBX_ERROR_ARGUMENT (-1) /* a NULL pointer, negative size or bad value */


/* ---- Bodies, ids, joints, ray casts, errors, settings ----------------- */
/* (ordinals 200-229) */


/* ---- World state: save, load, hash ------------------------------------ */
/* (ordinals 230-239)
 *
 * The state is everything that decides the coming steps: every body (its
 * particles, previous positions, velocities, frame, counters, settings,
 * flag, ids, mesh and vertex positions), the list order, the group
 * counter, the gravity switch, the joints, the player and the hand. The
 * frame-rate meter is not part of it. Its bytes (docs/state-format.md)
 * are the same on every target: a state saved by the 32-bit DLL loads in
 * a 64-bit library and the reverse, and stepping a loaded world gives bit
 * for bit the steps the saved one would have given. */

/* Codes of TBX_LoadState (and TBX_SaveState). A refused load changes
 * nothing. */
#define TBX_ERROR_STATE_TRUNCATED (-30) /* shorter than its header or recorded size */
#define TBX_ERROR_STATE_MAGIC (-31)     /* not a saved state */
#define TBX_ERROR_STATE_VERSION (-32)   /* a format version this library cannot read */
#define TBX_ERROR_STATE_SIZE (-33)      /* longer than its recorded size; or too large */
#define TBX_ERROR_STATE_CHECKSUM (-34)  /* contents do not match the checksum */
#define TBX_ERROR_STATE_LAYOUT (-35)    /* counts or indices that do not fit the data */
#define TBX_ERROR_STATE_VALUE (-36)     /* a number no world can hold */
#define TBX_ERROR_STATE_MEMORY (-37)    /* out of memory; the world is unchanged */

/* Ordinal 230: writes the world's state to buffer when capacity is at
 * least its size, and nothing otherwise; returns the size in bytes
 * (TBX_SaveState(NULL, 0) asks for it) or a negative code. */
TB_API int TB_CALL TBX_SaveState(void* buffer, int capacity);
/* Ordinal 231: replaces the world by the saved one; 0 or a negative code
 * (TBX_ERROR_ARGUMENT for a NULL buffer or a negative size). */
TB_API int TB_CALL TBX_LoadState(const void* buffer, int size);
/* Ordinal 232: the 64-bit hash of the world's state as out[0] (low half)
 * and out[1] (high half); the checksum a save would write. Equal states
 * have equal hashes on every target. */
TB_API void TB_CALL TBX_StateHash(unsigned int out[2]);


/* ---- Threads ---------------------------------------------------------- */
/* (ordinals 240-244) */

/* Ordinal 240: threads for TB_Oparation. 1 (the default) steps on the
 * host's thread alone, as a classic host expects; 0 takes the machine's
 * hardware threads; other values are clamped to 1..64. With more than one,
 * groups of bodies that cannot reach each other within a step run their
 * turns on worker threads, and the result is bit for bit the one thread's
 * result for every count. The workers start on the first step that can
 * use them, and TB_RigitEnd / TB_Clear and unloading the library end
 * them. A build without threads (WebAssembly) always uses 1. */
TB_API void TB_CALL TBX_SetThreadCount(int n);
/* Ordinal 241: the thread count in force. */
TB_API int TB_CALL TBX_GetThreadCount(void);


/* ---- Model conversion ------------------------------------------------- */
/* (ordinals 245-249) */


#ifdef __cplusplus
}
#endif

#endif /* TUMBREL_TUMBREL_EXT_H */
