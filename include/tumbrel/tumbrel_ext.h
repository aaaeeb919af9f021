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


/* ---- Model conversion ------------------------------------------------- */
/* (ordinals 245-249) */


#ifdef __cplusplus
}
#endif

#endif /* TUMBREL_TUMBREL_EXT_H */
