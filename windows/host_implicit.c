/* A host that links Tumbrel.dll through its import library and the
 * public header, as a game built with the header does: the decorated
 * stdcall symbols of tumbrel.h must bind to the DLL's plain names.
 * Usage: host_implicit.exe MODEL_FILE   (Tumbrel.dll beside the exe) */
#include <stdio.h>

#include "tumbrel/tumbrel.h"

int main(int argc, char** argv) {
    TB_Vec3d position, up;
    TB_DrawVertex* poly;
    int rest = -1, bodies, triangles, i;
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODEL_FILE\n", argv[0]);
        return 2;
    }
    TB_Clear();
    TB_AddRigitObject(argv[1], 0.0, 20.0, 0.0, 0.0, 0.0, 0.0);
    bodies = TB_GetRigitNum();
    for (i = 0; i < 10; ++i) TB_Oparation();
    TB_GetRigitStat(0, &position, &up, &rest);
    triangles = TB_GetRigitTnum(0);
    poly = TB_GetRigitPoly(0);
    TB_RigitEnd();
    if (bodies != 1 || triangles <= 0 || !poly || poly[0].diffuse[0] != 255 ||
        !(position.y < 20.0) || rest < 0 || TB_GetRigitNum() != 0) {
        fprintf(stderr, "host_implicit: FAIL (bodies %d, triangles %d, y %g, rest %d)\n", bodies,
                triangles, position.y, rest);
        return 1;
    }
    fprintf(stderr, "host_implicit: the import library binds every call used\n");
    return 0;
}
