/* Tumbrel: a small, exact rigid-body physics library for 3D games.
 *
 * A host loads the library, adds bodies from model files, calls
 * TB_Oparation once per frame and reads positions, orientations and
 * triangles back. Every call must come from one thread, one at a time.
 * Doubles cross the boundary; everything inside is 32-bit float.
 *
 * This header compiles as C and as C++. */
#ifndef TUMBREL_TUMBREL_H
#define TUMBREL_TUMBREL_H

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

/* Ordinal 3: the frame rate, measured every 60 calls. */
TB_API void TB_CALL TB_GetFps(double* out);
/* Ordinal 5 (and 20 as TB_Clear): remove every body and joint. */
TB_API void TB_CALL TB_RigitEnd(void);
/* Ordinal 10: add every object of a model file as one group of bodies. */
TB_API void TB_CALL TB_AddRigitObject(const char* path, double x, double y, double z,
                                      double ax, double ay, double az);
/* Ordinal 20: the same function as TB_RigitEnd. */
TB_API void TB_CALL TB_Clear(void);
/* Ordinal 25: remove the bodies whose flag has the bit of value 4. */
TB_API void TB_CALL TB_Delete(void);
/* Ordinal 30: advance the world by one step. */
TB_API void TB_CALL TB_Oparation(void);
/* Ordinal 36: 1 when the body lies wholly outside the view, else 0. */
TB_API int TB_CALL TB_CheckCulling(int id, const TB_Vec3d* camera, double yaw, double pitch);
/* Ordinal 38: 1 when the sphere touches a movable non-player body. */
TB_API int TB_CALL TB_CheckBsphere(const TB_Vec3d* centre, double radius);
/* Ordinal 40: number of bodies. */
TB_API int TB_CALL TB_GetRigitNum(void);
/* Ordinal 50: the body's triangles, 3 * TB_GetRigitTnum(id) vertices. */
TB_API TB_DrawVertex* TB_CALL TB_GetRigitPoly(int id);
/* Ordinal 60: the body's triangle count. */
TB_API int TB_CALL TB_GetRigitTnum(int id);
/* Ordinal 70: position, up axis and rest counter of a body. */
TB_API void TB_CALL TB_GetRigitStat(int id, TB_Vec3d* position, TB_Vec3d* up, int* rest);
/* Ordinal 75: held body id (or -1) and its distance (or 0). */
TB_API void TB_CALL TB_GetRigitHand(int* id, double* distance);
/* Ordinal 76: hand origin, yaw, pitch, turn, tilt (degrees), mode,
 * sign-keep switch, view-turn switch. */
TB_API void TB_CALL TB_SetRigitHand(const TB_Vec3d* origin, double yaw, double pitch,
                                    double turn, double tilt, int mode, int signKeep,
                                    int viewTurn);
/* Ordinal 77: wake every body and toggle gravity (if any body exists). */
TB_API void TB_CALL TB_SetGravitySwitch(void);
/* Ordinal 80: mass (above 99: immovable) and friction. */
TB_API void TB_CALL TB_SetRigit_m_and_f(int id, double mass, double friction);
/* Ordinal 90: choose the player body. */
TB_API void TB_CALL TB_SetRigitPlayer(int id);
/* Ordinal 100: replace the flag byte (low 8 bits of flag). */
TB_API void TB_CALL TB_SetRigitFlag(int id, int flag);
/* Ordinal 101: per-step gravity and damping. */
TB_API void TB_CALL TB_SetRigitGraDam(int id, double gravity, double damping);
/* Ordinal 110: add a velocity change to the body. */
TB_API void TB_CALL TB_SetRigitAddSpd(int id, const TB_Vec3d* delta);

#ifdef __cplusplus
}
#endif

#endif /* TUMBREL_TUMBREL_H */
