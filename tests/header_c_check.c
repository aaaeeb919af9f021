/* A host written in C. It includes only the public header, takes every
 * export with its exact type (a changed argument list fails to compile),
 * and links against the shared library by the plain names. The same file
 * is also compiled as C++. */
#include "tumbrel/tumbrel.h"

typedef char vec3d_is_24_bytes[sizeof(TB_Vec3d) == 24 ? 1 : -1];
typedef char draw_vertex_is_48_bytes[sizeof(TB_DrawVertex) == 48 ? 1 : -1];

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

static const struct ExportTable exportTable = {
    TB_GetFps,          TB_RigitEnd,         TB_AddRigitObject,   TB_Clear,
    TB_Delete,          TB_Oparation,        TB_CheckCulling,     TB_CheckBsphere,
    TB_GetRigitNum,     TB_GetRigitPoly,     TB_GetRigitTnum,     TB_GetRigitStat,
    TB_GetRigitHand,    TB_SetRigitHand,     TB_SetGravitySwitch, TB_SetRigit_m_and_f,
    TB_SetRigitPlayer,  TB_SetRigitFlag,     TB_SetRigitGraDam,   TB_SetRigitAddSpd};

int main(void) {
    int count;
    exportTable.clear();
    count = exportTable.getRigitNum();
    exportTable.rigitEnd();
    return count == 0 ? 0 : 1;
}
