/* Sample scenes run through the twenty exports, with a hash of the
 * library's visible state printed after every step. The same C source is
 * built into the native program (direct calls into the library) and into
 * the 32-bit Windows host (calls into Tumbrel.dll), so their outputs can
 * be compared line by line. */
#ifndef TUMBREL_SCENE_HASH_H
#define TUMBREL_SCENE_HASH_H

#include <stdio.h>

#include "tumbrel/tumbrel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The exports as function pointers of their exact types. */
typedef struct TbApi {
    void(TB_CALL* GetFps)(double* out);
    void(TB_CALL* RigitEnd)(void);
    void(TB_CALL* AddRigitObject)(const char* path, double x, double y, double z, double ax,
                                  double ay, double az);
    void(TB_CALL* Clear)(void);
    void(TB_CALL* Delete)(void);
    void(TB_CALL* Oparation)(void);
    int(TB_CALL* CheckCulling)(int id, const TB_Vec3d* camera, double yaw, double pitch);
    int(TB_CALL* CheckBsphere)(const TB_Vec3d* centre, double radius);
    int(TB_CALL* GetRigitNum)(void);
    TB_DrawVertex*(TB_CALL* GetRigitPoly)(int id);
    int(TB_CALL* GetRigitTnum)(int id);
    void(TB_CALL* GetRigitStat)(int id, TB_Vec3d* position, TB_Vec3d* up, int* rest);
    void(TB_CALL* GetRigitHand)(int* id, double* distance);
    void(TB_CALL* SetRigitHand)(const TB_Vec3d* origin, double yaw, double pitch, double turn,
                                double tilt, int mode, int signKeep, int viewTurn);
    void(TB_CALL* SetGravitySwitch)(void);
    void(TB_CALL* SetRigit_m_and_f)(int id, double mass, double friction);
    void(TB_CALL* SetRigitPlayer)(int id);
    void(TB_CALL* SetRigitFlag)(int id, int flag);
    void(TB_CALL* SetRigitGraDam)(int id, double gravity, double damping);
    void(TB_CALL* SetRigitAddSpd)(int id, const TB_Vec3d* delta);
} TbApi;

/* Runs every scene whose name contains `only` (all when it is NULL) with
 * the model files of `modelDir`, printing one line per step to `out`:
 * "<scene> <step> <bodies> <hash>". With `verbose` each line is followed
 * by the readable state (to find where two builds part). Returns the
 * number of hash lines. */
int RunScenes(const TbApi* api, const char* modelDir, const char* only, int verbose, FILE* out);

/* Names of the scenes, NULL-terminated. */
extern const char* const kSceneNames[];

#ifdef __cplusplus
}
#endif

#endif
