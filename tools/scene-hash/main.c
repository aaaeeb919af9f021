/* Runs the sample scenes through the native library and prints the
 * per-step state hashes (compare with the Windows host's output).
 * Usage: scene_hash MODEL_DIR [SCENE [verbose]] */
#include <stdio.h>
#include <string.h>

#include "scene_hash.h"

/* The scenes add the sample models by name; a folder without them would
 * give hashes of empty worlds. */
static int HasSampleModels(const char* dir) {
    char path[4096];
    FILE* f;
    int readable;
    if (snprintf(path, sizeof path, "%s/cube10.mqo", dir) >= (int)sizeof path) return 0;
    f = fopen(path, "rb");
    if (!f) return 0;
    readable = fgetc(f) != EOF;
    fclose(f);
    return readable;
}

int main(int argc, char** argv) {
    TbApi api;
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("usage: %s MODEL_DIR [SCENE [verbose]]\n"
               "Runs the sample scenes with the models of MODEL_DIR (samples/models) and\n"
               "prints each step's state hash.\n", argv[0]);
        return 0;
    }
    if (argc < 2 || argc > 4 || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s MODEL_DIR [SCENE [verbose]]\n", argv[0]);
        return 2;
    }
    if (!HasSampleModels(argv[1])) {
        fprintf(stderr, "%s: %s: no readable cube10.mqo in it; MODEL_DIR is the sample models "
                        "folder (samples/models)\n", argv[0], argv[1]);
        return 2;
    }
    api.GetFps = TB_GetFps;
    api.RigitEnd = TB_RigitEnd;
    api.AddRigitObject = TB_AddRigitObject;
    api.Clear = TB_Clear;
    api.Delete = TB_Delete;
    api.Oparation = TB_Oparation;
    api.CheckCulling = TB_CheckCulling;
    api.CheckBsphere = TB_CheckBsphere;
    api.GetRigitNum = TB_GetRigitNum;
    api.GetRigitPoly = TB_GetRigitPoly;
    api.GetRigitTnum = TB_GetRigitTnum;
    api.GetRigitStat = TB_GetRigitStat;
    api.GetRigitHand = TB_GetRigitHand;
    api.SetRigitHand = TB_SetRigitHand;
    api.SetGravitySwitch = TB_SetGravitySwitch;
    api.SetRigit_m_and_f = TB_SetRigit_m_and_f;
    api.SetRigitPlayer = TB_SetRigitPlayer;
    api.SetRigitFlag = TB_SetRigitFlag;
    api.SetRigitGraDam = TB_SetRigitGraDam;
    api.SetRigitAddSpd = TB_SetRigitAddSpd;
    return RunScenes(&api, argv[1], argc >= 3 ? argv[2] : NULL, argc == 4, stdout) > 0 ? 0 : 1;
}
