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
/* (ordinals 230-239) */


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
