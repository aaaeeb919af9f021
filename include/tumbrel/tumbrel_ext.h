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
/* (ordinals 200-229)
 *
 * Angles are degrees, turned as TB_AddRigitObject turns: about the body's
 * x, then y, then z axis. Positions and directions are world units, y up.
 * Doubles are rounded to 32-bit floats on entry, as in the classic calls;
 * NaN or infinity in an argument makes the call change nothing. */

/* Status codes of this section. */
#define TBX_ERROR_UNKNOWN_ID (-10) /* no live body has the id */
#define TBX_ERROR_REJECTED (-11)   /* an object was not made into a body;
                                      TBX_GetLastError says why */
#define TBX_ERROR_NO_MODEL (-12)   /* the file cannot be read or the text
                                      holds no object */
#define TBX_ERROR_MEMORY (-13)     /* memory ran out; nothing was changed */

/* Ordinal 200: the body's frame as a 4x4 matrix for row vectors: rows
 * axisX, axisY, axisZ, position, last column 0, 0, 0, 1. A point l of the
 * body's own frame (the model's coordinates about the centre of its
 * surface vertices, z negated as the model reader does) lands at
 *   ((l.x*m[0] + l.y*m[4]) + l.z*m[8]) + m[12]   (and so on for y, z),
 * in 32-bit floats exactly where the body's own local-to-world mapping
 * puts it (the mapping the library draws its vertices with; a body at
 * rest is drawn there to the bit). The identity for an unknown id; NULL m
 * does nothing.
 *   float m[16]; TBX_GetRigitTransform(id, m);  -> instance matrix */
TB_API void TB_CALL TBX_GetRigitTransform(int id, float m[16]);

/* Ordinal 201: position and orientation as a unit quaternion x, y, z, w
 * (the turn that takes the world axes onto the body's axes). Unknown id:
 * position 0 and the quaternion 0, 0, 0, 1. NULL outputs are skipped. */
TB_API void TB_CALL TBX_GetRigitPose(int id, double position[3], double quaternion[4]);

/* Ordinal 202: one body from a triangle mesh in memory, built exactly as a
 * model file with one object holding these points (as its vertex lines)
 * and these triangles (as "3 V(a b c)" face lines, no texture
 * coordinates) would build it: the z of every point is negated on entry,
 * as the model reader negates it, so a mesh read from a model file gives
 * the same body. points: 3 * pointCount floats x, y, z; triangles:
 * 3 * triangleCount corner indices. The body is placed at x, y, z and
 * turned by ax, ay, az about its centre, as TB_AddRigitObject places one
 * object. *firstId receives the new id, or -1 when no body was made.
 * Returns TBX_OK; TBX_ERROR_ARGUMENT for NULL arrays, counts below 1,
 * more than 10000 points or 20000 triangles, a non-finite placement or a
 * position farther than 1000000 from the origin (nothing happens);
 * TBX_ERROR_REJECTED when the mesh cannot be a body (an index outside the
 * points, a point farther than 1000000 out, no extent, ...), with the
 * reason in TBX_GetLastError. firstId may be NULL.
 *   float p[] = {...}; int t[] = {...}, id;
 *   TBX_AddRigitMesh(p, 8, t, 12, 0, 50, 0, 0, 30, 0, &id); */
TB_API int TB_CALL TBX_AddRigitMesh(const float* points, int pointCount, const int* triangles,
                                    int triangleCount, double x, double y, double z, double ax,
                                    double ay, double az, int* firstId);

/* Ordinal 203: TB_AddRigitObject for a whole model file held in memory
 * (length bytes of text, no terminating zero needed). joints/jointsLength
 * optionally hold the bytes of the model's joint file (NULL / 0 for none);
 * they name the bodies as a joint file beside the model does. *firstId and
 * *count receive the ids made: firstId, firstId + 1, ...; -1 and 0 when
 * none. Returns TBX_OK when every object became a body, TBX_ERROR_REJECTED
 * when some did not (the others are added; the joints are then left out),
 * TBX_ERROR_NO_MODEL when the text holds no object, TBX_ERROR_ARGUMENT for
 * NULL text, a negative length, a non-finite placement or a position
 * farther than 1000000 from the origin (nothing happens).
 * firstId and count may be NULL.
 *   TBX_AddRigitObjectText(buf, len, 0, 0, 0, 0, 0, 0, &first, &n, joy, joyLen); */
TB_API int TB_CALL TBX_AddRigitObjectText(const char* text, int length, double x, double y,
                                          double z, double ax, double ay, double az,
                                          int* firstId, int* count, const void* joints,
                                          int jointsLength);

/* Ordinal 204: TB_AddRigitObject, and which ids it made (as for
 * TBX_AddRigitObjectText). The bodies, ids and joints are exactly those of
 * TB_AddRigitObject with the same arguments. Returns TBX_OK,
 * TBX_ERROR_REJECTED, TBX_ERROR_NO_MODEL (file cannot be read or holds no
 * object) or TBX_ERROR_ARGUMENT (NULL path or non-finite placement: what
 * TB_AddRigitObject does then, no body).
 *   int first, n; TBX_AddRigitObjectEx("crate.mqo", 0, 20, 0, 0, 0, 0, &first, &n); */
TB_API int TB_CALL TBX_AddRigitObjectEx(const char* path, double x, double y, double z,
                                        double ax, double ay, double az, int* firstId,
                                        int* count);

/* Ordinal 205: wake the body (its rest counter becomes 0).
 *   TBX_WakeRigit(id); */
TB_API void TB_CALL TBX_WakeRigit(int id);

/* Ordinal 206: place the body: its centre at position, its axes the world
 * axes turned by angles (degrees, as TB_AddRigitObject turns). Particles
 * and previous positions move together, so the body arrives at rest; its
 * rest counter is kept (an asleep body stays asleep until woken); its
 * vertices are drawn at the new place at once. Returns TBX_OK,
 * TBX_ERROR_UNKNOWN_ID or TBX_ERROR_ARGUMENT (NULL, non-finite, or a
 * position farther than 1000000 from the origin).
 *   double p[3] = {0, 30, 0}, a[3] = {0, 45, 0}; TBX_SetRigitPose(id, p, a); */
TB_API int TB_CALL TBX_SetRigitPose(int id, const double position[3], const double angles[3]);

/* Ordinal 207: the body's motion per step: the mean over its four
 * particles of (position now - position before the last integration).
 * Zeros for an unknown id; NULL does nothing.
 *   double v[3]; TBX_GetRigitVelocity(id, v); */
TB_API void TB_CALL TBX_GetRigitVelocity(int id, double out[3]);

/* Joint kinds: a rope pulls only when stretched, a rod both ways. */
#define TBX_JOINT_ROD 0
#define TBX_JOINT_ROPE 1

/* Ordinal 208: a joint between the point anchorA of body idA and the
 * point anchorB of body idB, both given in world space where the bodies
 * stand now. Each anchor's weights are computed on its body as it stands,
 * with the computation tumbrel-joy uses for joint files, and the joint is
 * solved exactly as the same joint loaded from a joint file, after the
 * joints already in the list. idA == idB pins anchorA of the body to the
 * world point anchorB. restLength < 0 takes the anchors' present distance
 * (as the solver measures it). stiffness: share of the error corrected per
 * step, 0 to below 2. motor non-zero: a motor joint (body A turns about
 * its own x axis through the anchor). Returns the joint's index (0, 1, ...
 * in the list, see TBX_GetJointNum), TBX_ERROR_UNKNOWN_ID,
 * TBX_ERROR_ARGUMENT (NULL or non-finite anchor, stiffness out of range,
 * an anchor too far out for the weights) or TBX_ERROR_MEMORY.
 *   double a[3] = {5, 10, 0}, b[3] = {15, 10, 0};
 *   int j = TBX_AddJoint(TBX_JOINT_ROD, 0, a, 1, b, -1, 1.0, 0); */
TB_API int TB_CALL TBX_AddJoint(int kind, int idA, const double anchorA[3], int idB,
                                const double anchorB[3], double restLength, double stiffness,
                                int motor);

/* Ordinal 209: remove every joint that ties the body; the others keep
 * their order. Returns how many were removed (0 for an unknown id).
 *   TBX_RemoveJointsOf(id); */
TB_API int TB_CALL TBX_RemoveJointsOf(int id);

/* Ordinal 210: number of joints in the list (from files and TBX_AddJoint).
 *   int joints = TBX_GetJointNum(); */
TB_API int TB_CALL TBX_GetJointNum(void);

/* Ray cast mask bits; mask 0 takes every body. */
#define TBX_RAY_SKIP_IMMOVABLE 1 /* bodies of mass above 99 */
#define TBX_RAY_SKIP_PLAYER 2    /* the player body */
#define TBX_RAY_SKIP_ASLEEP 4    /* bodies whose rest counter is above 30 */

/* Ordinal 211: the nearest body that the segment from origin along
 * direction (any length, normalised inside) up to maxDistance (at most
 * 1000000) crosses,
 * tested against the body's triangles as the hand's pick tests them (the
 * nearest by the same distance rule; ties go to the earlier body).
 * Returns 1 with *id, *distance (true length from origin) and point (where
 * the segment enters the body); 0 with id -1, distance 0 and point 0 when
 * nothing is hit; TBX_ERROR_ARGUMENT (id -1) for NULL origin or direction,
 * a zero or non-finite direction, or maxDistance not above 0. NULL
 * outputs are skipped.
 *   double o[3] = {0, 20, 100}, d[3] = {0, 0, -1}, at[3], dist; int hit;
 *   if (TBX_RayCast(o, d, 500, TBX_RAY_SKIP_PLAYER, &hit, &dist, at) == 1) ... */
TB_API int TB_CALL TBX_RayCast(const double origin[3], const double direction[3],
                               double maxDistance, int mask, int* id, double* distance,
                               double point[3]);

/* Ordinal 212: why the last add (TB_AddRigitObject or any TBX_ add) did
 * not make every body: one line per rejected object, "object INDEX, line
 * LINE: REASON" (line 0 when the reason has no line), or one line for a
 * model that cannot be read or holds no object, or joint data left out.
 * Empty when the add made every body. Warnings are not errors: they are
 * in TBX_GetLastWarnings. The text stays valid until the next add.
 *   if (*TBX_GetLastError()) fputs(TBX_GetLastError(), stderr); */
TB_API const char* TB_CALL TBX_GetLastError(void);

/* Ordinal 213: 1 while gravity is on (TB_SetGravitySwitch toggles it). */
TB_API int TB_CALL TBX_GetGravitySwitch(void);

/* Ordinal 214: the body's flag byte (TB_SetRigitFlag), 0 for an unknown
 * id. */
TB_API int TB_CALL TBX_GetRigitFlag(int id);

/* Ordinal 215: the body's mass and friction (TB_SetRigit_m_and_f), zeros
 * for an unknown id. NULL outputs are skipped.
 *   double m, f; TBX_GetRigitMass(id, &m, &f); */
TB_API void TB_CALL TBX_GetRigitMass(int id, double* mass, double* friction);

/* Ordinal 216: every live id in list order (the order the step visits
 * them); writes at most capacity of them into out and returns how many
 * bodies there are. out may be NULL (capacity is then ignored).
 *   int n = TBX_GetRigitIds(NULL, 0); ids = malloc(n * sizeof *ids);
 *   TBX_GetRigitIds(ids, n); */
TB_API int TB_CALL TBX_GetRigitIds(int* out, int capacity);

/* Ordinal 217: the player body's id (TB_SetRigitPlayer), or -1. */
TB_API int TB_CALL TBX_GetRigitPlayer(void);

/* Ordinal 218: the world as a freshly loaded library has it: no bodies or
 * joints, gravity on, the hand released with distance 0 and its settings
 * zero, no player, group numbers from 0 again (the thread count is a
 * setting of the host and is kept). For hosts and tools that run several
 * scenes in one process.
 *   TBX_ResetWorld(); */
TB_API void TB_CALL TBX_ResetWorld(void);

/* Ordinal 219: the reader's warnings of the last add (suspicious content
 * that still made its body, or a model that added none), one a line in
 * the form of TBX_GetLastError ("line LINE: REASON" or "REASON" for the
 * model as a whole). Empty when there were none; valid until the next
 * add.
 *   fputs(TBX_GetLastWarnings(), stderr); */
TB_API const char* TB_CALL TBX_GetLastWarnings(void);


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
 * them. Between steps they wait spinning for about 0.3 ms (so several
 * steps a frame find them awake), then sleep until a step needs them.
 * The workers compute with the floating-point control word (rounding,
 * flushing of denormals) of the thread that calls TB_Oparation, as that
 * thread does. A build without threads (WebAssembly) always uses 1. */
TB_API void TB_CALL TBX_SetThreadCount(int n);
/* Ordinal 241: the thread count in force. */
TB_API int TB_CALL TBX_GetThreadCount(void);


/* ---- Model conversion ------------------------------------------------- */
/* (ordinals 245-249) */

/* Converts a model file as modellers' tools save it (Metasequoia text with
 * binary vertex chunks, extra blocks, faces of any corner count, mirrors,
 * any indentation) into the layout TB_AddRigitObject reads, so that every
 * object with faces becomes the body its modeller sees. text holds length
 * bytes (no terminator needed). The converted file is written to out when
 * capacity is large enough (no terminator is added) and the number of
 * bytes it takes is returned either way: out NULL with capacity 0 asks for
 * the size. A negative TBX_ERROR_ code when no object can be made. The
 * library keeps the last input and result, so asking for the size and then
 * fetching the text converts once. A host loads a modeller's file at run
 * time by converting it and passing the result to TBX_AddRigitObjectText. */
#define TBX_ERROR_CONVERT_NO_OBJECT (-245) /* no object of the file makes a body */
#define TBX_ERROR_CONVERT_TOO_LARGE (-246) /* the result would exceed 2 GiB */
#define TBX_ERROR_CONVERT_FAILED (-247)    /* out of memory */
TB_API int TB_CALL TBX_ConvertModelText(const char* text, int length, char* out, int capacity);

/* The same with options: TBX_CONVERT_KEEP_FACES copies every object that
 * TB_AddRigitObject already accepts without a warning byte for byte (its
 * body then stays bit-identical) and mends only the others. */
#define TBX_CONVERT_KEEP_FACES 1
TB_API int TB_CALL TBX_ConvertModelTextWith(const char* text, int length, int options,
                                            char* out, int capacity);

/* What the last conversion changed, one line per object, as text with a
 * terminating zero. Returns the bytes it takes (terminator included) and
 * writes them when capacity is large enough; out NULL with capacity 0 asks. */
TB_API int TB_CALL TBX_ConvertModelReport(char* out, int capacity);


#ifdef __cplusplus
}
#endif

#endif /* TUMBREL_TUMBREL_EXT_H */
