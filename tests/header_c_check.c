/* A host written in C. It includes only the public headers, takes every
 * export with its exact type (a changed argument list fails to compile),
 * and links against the shared library by the plain names. The same file
 * is also compiled as C++. */
#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

/* The array length is 1 when the size matches and -1 when it doesn't, and a negative array length
   is a compile error in both C and C++. Three 8-byte doubles make 24 bytes, so padding or a fourth
   member would stop the build here. */
typedef char vec3d_is_24_bytes[sizeof(TB_Vec3d) == 24 ? 1 : -1];
/* Hosts step through the array behind getRigitPoly with this stride, so a changed vertex size
   would shift every vertex after the first. */
typedef char draw_vertex_is_48_bytes[sizeof(TB_DrawVertex) == 48 ? 1 : -1];

/* Members are filled by position, so their order must match the initializer below. A swap is
   caught only where the signatures differ: clear, deleteMarked and oparation share one type, and
   exchanging them would compile silently. */
struct ExportTable {
    void (TB_CALL *getFps)(double *);
    void (TB_CALL *rigitEnd)(void);
    void (TB_CALL *addRigitObject)(const char *, double, double, double, double, double,
                                   double);
    void (TB_CALL *clear)(void);
    void (TB_CALL *deleteMarked)(void);
    void (TB_CALL *oparation)(void);
    int (TB_CALL *checkCulling)(int, const TB_Vec3d *, double, double);
    int (TB_CALL *checkBsphere)(const TB_Vec3d *, double);
    int (TB_CALL *getRigitNum)(void);
    TB_DrawVertex *(TB_CALL *getRigitPoly)(int);
    int (TB_CALL *getRigitTnum)(int);
    void (TB_CALL *getRigitStat)(int, TB_Vec3d *, TB_Vec3d *, int *);
    void (TB_CALL *getRigitHand)(int *, double *);
    void (TB_CALL *setRigitHand)(const TB_Vec3d *, double, double, double, double, int, int,
                                 int);
    void (TB_CALL *setGravitySwitch)(void);
    void (TB_CALL *setRigitMassFriction)(int, double, double);
    void (TB_CALL *setRigitPlayer)(int);
    void (TB_CALL *setRigitFlag)(int, int);
    void (TB_CALL *setRigitGraDam)(int, double, double);
    void (TB_CALL *setRigitAddSpd)(int, const TB_Vec3d *);
};

/* Taking each address makes the linker resolve each name, even for exports main never calls. A
   member left without an initializer would become a null pointer without an error, so a new member
   needs its entry here too. */
static const struct ExportTable exportTable = {
    TB_GetFps,          TB_RigitEnd,         TB_AddRigitObject,   TB_Clear,
    TB_Delete,          TB_Oparation,        TB_CheckCulling,     TB_CheckBsphere,
    TB_GetRigitNum,     TB_GetRigitPoly,     TB_GetRigitTnum,     TB_GetRigitStat,
    TB_GetRigitHand,    TB_SetRigitHand,     TB_SetGravitySwitch, TB_SetRigit_m_and_f,
    TB_SetRigitPlayer,  TB_SetRigitFlag,     TB_SetRigitGraDam,   TB_SetRigitAddSpd};

/* The extensions of the bodies section, as hosts and bindings are written
 * against them. */
struct BodyExtensions {
    /* An array parameter is really a pointer: float[16] checks the element type and constness, but
       the length is only a note to the reader. */
    void (TB_CALL *getRigitTransform)(int, float[16]);
    void (TB_CALL *getRigitPose)(int, double[3], double[4]);
    int (TB_CALL *addRigitMesh)(const float *, int, const int *, int, double, double, double,
                                double, double, double, int *);
    int (TB_CALL *addRigitObjectText)(const char *, int, double, double, double, double, double,
                                      double, int *, int *, const void *, int);
    int (TB_CALL *addRigitObjectEx)(const char *, double, double, double, double, double,
                                    double, int *, int *);
    void (TB_CALL *wakeRigit)(int);
    int (TB_CALL *setRigitPose)(int, const double[3], const double[3]);
    void (TB_CALL *getRigitVelocity)(int, double[3]);
    int (TB_CALL *addJoint)(int, int, const double[3], int, const double[3], double, double,
                            int);
    int (TB_CALL *removeJointsOf)(int);
    int (TB_CALL *getJointNum)(void);
    int (TB_CALL *rayCast)(const double[3], const double[3], double, int, int *, double *,
                           double[3]);
    const char *(TB_CALL *getLastError)(void);
    int (TB_CALL *getGravitySwitch)(void);
    int (TB_CALL *getRigitFlag)(int);
    void (TB_CALL *getRigitMass)(int, double *, double *);
    int (TB_CALL *getRigitIds)(int *, int);
    int (TB_CALL *getRigitPlayer)(void);
    void (TB_CALL *resetWorld)(void);
    const char *(TB_CALL *getLastWarnings)(void);
};

static const struct BodyExtensions bodyExtensions = {
    TBX_GetRigitTransform, TBX_GetRigitPose,     TBX_AddRigitMesh,     TBX_AddRigitObjectText,
    TBX_AddRigitObjectEx,  TBX_WakeRigit,        TBX_SetRigitPose,     TBX_GetRigitVelocity,
    TBX_AddJoint,          TBX_RemoveJointsOf,   TBX_GetJointNum,      TBX_RayCast,
    TBX_GetLastError,      TBX_GetGravitySwitch, TBX_GetRigitFlag,     TBX_GetRigitMass,
    TBX_GetRigitIds,       TBX_GetRigitPlayer,   TBX_ResetWorld,       TBX_GetLastWarnings};

int main(void) {
    int count;
    exportTable.clear();
    /* The count is taken before rigitEnd, so it tests clear alone. */
    count = exportTable.getRigitNum();
    exportTable.rigitEnd();
    bodyExtensions.resetWorld();
    /* A null buffer with capacity 0 must be accepted and give 0 for an empty world. getLastError
       must return a readable string even when there is no error, because its first character is
       read at once. */
    if (bodyExtensions.getRigitIds(0, 0) != 0 || bodyExtensions.getLastError()[0] != '\0') return 1;
    return count == 0 ? 0 : 1;
}
