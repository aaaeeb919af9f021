/* Tumbrel: a small, exact rigid-body physics library for 3D games.
 *
 * A host loads the library, adds bodies from model files, calls
 * TB_Oparation once per frame and reads positions, orientations and
 * triangles back. Every call must come from one thread, one at a time.
 * Doubles cross the boundary; everything inside is 32-bit float.
 *
 * This header compiles as C and as C++. The full reference, with a
 * section on drawing the bodies, is docs/api.md.
 *
 * ---- Conventions ---------------------------------------------------------
 *
 * Frame      Y is up; gravity pulls along -y. The floor is the plane
 *            y = 0.1; the walls are the planes x = +-4000 and z = +-4000.
 * Models     Lengths are model-file units; models tens of units across
 *            (cubes of side 10 to 20) behave best. The model file's z is
 *            negated on load: a vertex written (1, 2, 3) is at (1, 2, -3).
 * Angles     Every angle a host passes is in degrees.
 * View       The hand's and the culling's yaw and pitch: yaw 0 looks
 *            along -x, yaw 90 along +z; positive pitch looks up, pitch 90
 *            straight up. Direction = (-cos yaw cos pitch, sin pitch,
 *            sin yaw cos pitch).
 * Time       There is no time step: one TB_Oparation is one step. Gravity
 *            is a displacement per step per step (default 0.1), velocities
 *            are displacements per step.
 * Ids        A body is named by an int id. One TB_AddRigitObject call gives
 *            its bodies consecutive ids, starting at the last body's id + 1
 *            (0 in an empty world), in the order of the objects in the file.
 *            Ids are never reused while the list has a body with a higher
 *            one; after TB_Delete the ids of the remaining bodies keep their
 *            gaps. TB_GetRigitNum before and after an add tells how many ids
 *            the add made; the first is the old last id + 1.
 * Sleep      A body's rest counter counts its quiet steps; above 30 the
 *            body is asleep and costs almost nothing until something wakes
 *            it (a touch from a moving body, the hand, a joint to an awake
 *            body, TB_SetGravitySwitch).
 * Unknown id An id that no live body has is harmless: the call does nothing,
 *            out-arguments receive zeros (-1 where an id is reported) and
 *            the result is 0.
 * NULL       A NULL out-argument is skipped (the others are still written);
 *            a NULL in-argument makes the call do nothing and return 0.
 * Bad input  No argument and no file can crash the host. A model file that
 *            cannot be read (missing, a directory, unreadable) adds no body.
 *            Doubles that are NaN, infinite or beyond the float range make a
 *            setter change nothing; values far outside a setting's sound
 *            range are clamped (docs/robustness.md).
 * ------------------------------------------------------------------------ */
#ifndef TUMBREL_TUMBREL_H
#define TUMBREL_TUMBREL_H

/* The library's version (the CMake project version; a test keeps them
 * equal). */
#define TUMBREL_VERSION_MAJOR 0
#define TUMBREL_VERSION_MINOR 1
#define TUMBREL_VERSION_PATCH 0
#define TUMBREL_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention: stdcall on 32-bit Windows, the platform default
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define TB_CALL __stdcall
#else
#define TB_CALL
#endif

/* TB_API marks the twenty exported entry points. */
#if defined(TUMBREL_STATIC)
#define TB_API
#elif defined(_WIN32)
#if defined(TUMBREL_BUILDING)
#define TB_API
#else
#define TB_API __declspec(dllimport)
#endif
#elif defined(TUMBREL_BUILDING)
#define TB_API __attribute__((visibility("default")))
#else
#define TB_API
#endif

/* Three doubles x, y, z: the vector form of every exported call. */
typedef struct TB_Vec3d {
    double x;
    double y;
    double z;
} TB_Vec3d;

/* One vertex of the drawing buffer that TB_GetRigitPoly returns
 * (48 bytes, three per triangle). */
typedef struct TB_DrawVertex {
    float x, y, z;          /* world position */
    float nx, ny, nz;       /* flat triangle normal */
    unsigned char diffuse[4];  /* always 255, 255, 255, 255 */
    unsigned char specular[4]; /* always 0, 0, 0, 0 */
    float u, v;             /* texture coordinates from the model */
    float secondU, secondV; /* always 0 */
} TB_DrawVertex;

/* Ordinal 3: the frame rate, measured every 60 calls. Call it once per
 * frame: every 60th call after the first measures the time since the last
 * measurement on the millisecond clock and writes 60 frames' worth of it in
 * frames per second; in between it writes the last measurement. It writes
 * 0 for the first 60 calls. NULL: the call does nothing (the call is not
 * counted). */
TB_API void TB_CALL TB_GetFps(double* out);
/* Ordinal 5 (and 20 as TB_Clear): remove every body and joint. The
 * player and the held body become none; ids start again at 0. The group
 * counter, the gravity switch and the hand's settings are kept. */
TB_API void TB_CALL TB_RigitEnd(void);
/* Ordinal 10: add every object of a model file (.mqo, text) as one group
 * of bodies. Each object becomes one body at (x, y, z), then the group is
 * turned by ax, ay, az degrees about the x, y and z axes through the mean
 * of the bodies' positions. The new bodies get consecutive ids from the
 * last body's id + 1 (see Ids above); they start at rest, awake, with mass
 * 1, friction 0.05, gravity 0.1, damping 0.97 and flag 11 (see
 * TB_SetRigitFlag).
 * If NAME.joy lies beside NAME.mqo, its joints are added; they name the
 * bodies of this call by their index counted from the first.
 * An object the reader cannot accept is left out, the others are still
 * added (tumbrel-inspect tells why; the joint file is then not loaded).
 * A file that cannot be read (missing, a directory, no permission, a read
 * error, out of memory) adds nothing. NULL path, or a position or angle
 * that is NaN or infinite: nothing is added. */
TB_API void TB_CALL TB_AddRigitObject(const char* path, double x, double y, double z,
                                      double ax, double ay, double az);
/* Ordinal 20: the same function as TB_RigitEnd. */
TB_API void TB_CALL TB_Clear(void);
/* Ordinal 25: remove the bodies whose flag has the bit of value 4 (set
 * with TB_SetRigitFlag). Their joints go with them; a player or held body
 * among them becomes none. The other bodies keep their ids. */
TB_API void TB_CALL TB_Delete(void);
/* Ordinal 30: advance the world by one step: the hand, then every body
 * in list (id) order (integration, gravity, floor, walls, its contacts), then
 * the joints, then the player body. */
TB_API void TB_CALL TB_Oparation(void);
/* Ordinal 36: 1 when the body's bounding sphere lies wholly outside the
 * view from camera looking along yaw and pitch (degrees, as the hand's:
 * yaw 0 along -x, 90 along +z), else 0. Unknown id or NULL camera: 0. */
TB_API int TB_CALL TB_CheckCulling(int id, const TB_Vec3d* camera, double yaw, double pitch);
/* Ordinal 38: 1 when the sphere (centre, radius) overlaps the bounding
 * sphere of any movable body other than the player (touching does not
 * count), else 0. NULL centre: 0. */
TB_API int TB_CALL TB_CheckBsphere(const TB_Vec3d* centre, double radius);
/* Ordinal 40: number of bodies. */
TB_API int TB_CALL TB_GetRigitNum(void);
/* Ordinal 50: the body's triangles as ready-made vertices,
 * 3 * TB_GetRigitTnum(id) of them, with flat normals from the body's
 * current pose and the model's texture coordinates. For every body of up
 * to 333 triangles this is one shared buffer (1000 vertices) that the next
 * call overwrites: copy or draw it before calling again. A body with more
 * triangles is written into a second buffer, whose address may change when
 * a larger body needs it. Unknown id (or a body without triangles): the
 * shared buffer, unchanged. Never NULL. */
TB_API TB_DrawVertex* TB_CALL TB_GetRigitPoly(int id);
/* Ordinal 60: the body's triangle count (faces with 3 or 4 corners; a
 * 4-corner face counts once, its fourth corner is not used). Unknown id:
 * 0. */
TB_API int TB_CALL TB_GetRigitTnum(int id);
/* Ordinal 70: the body's position (the centre of its four particles),
 * its up axis (unit vector, (0, 1, 0) for an unturned body) and its rest
 * counter (quiet steps; above 30 the body is asleep). Unknown id: zeros.
 * Each out-argument may be NULL; it is then skipped. */
TB_API void TB_CALL TB_GetRigitStat(int id, TB_Vec3d* position, TB_Vec3d* up, int* rest);
/* Ordinal 75: the held body's id and its distance from the hand's origin,
 * or -1 and 0 when nothing is held. Either out-argument may be NULL. */
TB_API void TB_CALL TB_GetRigitHand(int* id, double* distance);
/* Ordinal 76: steer the hand; the next TB_Oparation acts on it. The hand
 * is a ray from origin along yaw and pitch (degrees, see View above),
 * reaching 200 units.
 *   mode      0 release: let go; sets the reach to 200. Send it once before
 *               the first pick (from load the reach is 0 and nothing can be
 *               picked).
 *             1 pick: every step in this mode holds the nearest body the
 *               ray hits (immovable bodies and the player excepted).
 *             any other value (2, say) hold: the held body follows the
 *               point at its distance along the ray. With flag bit 8 set
 *               (the default) it is carried whole and turned by turn
 *               (about the vertical) and tilt (about the horizontal axis
 *               across the view) degrees per step; without it, it is
 *               dragged by the picked point. It is let go when it lags too
 *               far behind or touches the player body.
 *   signKeep  0: every carry step negates the stored turn and tilt (a host
 *               that sets them before each step gets them applied with the
 *               opposite sign) and sets tilt to 0 when pitch is above 88.
 *             non-zero: turn and tilt are applied as given.
 *   viewTurn  non-zero together with a non-zero signKeep: turn is about
 *               the view direction instead of the vertical.
 * NULL origin: the call does nothing. */
TB_API void TB_CALL TB_SetRigitHand(const TB_Vec3d* origin, double yaw, double pitch,
                                    double turn, double tilt, int mode, int signKeep,
                                    int viewTurn);
/* Ordinal 77: wake every body and toggle gravity (if any body exists; with
 * no bodies nothing changes). Gravity starts on. */
TB_API void TB_CALL TB_SetGravitySwitch(void);
/* Ordinal 80: mass (default 1) and friction (default 0.05). Mass above 99
 * makes the body immovable from the next step on: it is not integrated and
 * other bodies treat it as fixed. Friction f takes away the share f of a
 * contact's sliding (kept within 0 to 2). Unknown id or a value that is
 * not finite: nothing changes. */
TB_API void TB_CALL TB_SetRigit_m_and_f(int id, double mass, double friction);
/* Ordinal 90: choose the player body: it is kept upright, is never picked
 * by the hand and makes a held body it touches be let go. Unknown id: no
 * player. */
TB_API void TB_CALL TB_SetRigitPlayer(int id);
/* Ordinal 100: replace the flag byte (low 8 bits of flag). Bits:
 *   1  collides with bodies of its own group (the bodies of one add call)
 *   2  collides with immovable bodies (a pair is skipped unless the movable
 *      one has this bit)
 *   4  marked for TB_Delete
 *   8  the hand carries it whole (clear: drags it by the picked point)
 *   16 set by the step when the body touched an immovable body
 * New bodies have 11 (1 + 2 + 8): the bodies of one model collide with each
 * other. Clear bit 1 for parts held together by joints, so the joints and
 * the contacts do not fight. Unknown id: nothing changes. */
TB_API void TB_CALL TB_SetRigitFlag(int id, int flag);
/* Ordinal 101: per-step gravity (default 0.1, a displacement per step per
 * step along -y) and damping (default 0.97, kept within 0 to 1: the share
 * of the last step's motion a particle keeps). Unknown id or a value that is not finite: nothing
 * changes. */
TB_API void TB_CALL TB_SetRigitGraDam(int id, double gravity, double damping);
/* Ordinal 110: add a velocity change (units per step) to the whole body:
 * its particles are shifted once by delta, and the step turns the shift
 * into motion. It does not wake a sleeping body: the shift waits in the
 * particles and the body stays asleep and in place (its position reads
 * unchanged) until something wakes it, then it moves with the change
 * (TB_SetGravitySwitch wakes all).
 * Unknown id, NULL delta or a component that is not finite: nothing
 * changes. */
TB_API void TB_CALL TB_SetRigitAddSpd(int id, const TB_Vec3d* delta);

#ifdef __cplusplus
}
#endif

#endif /* TUMBREL_TUMBREL_H */
