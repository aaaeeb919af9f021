/* Runs the sample scenes through the native library and prints the
 * per-step state hashes (compare with the Windows host's output).
 * Usage: scene_hash [--threads N] MODEL_DIR [SCENE [verbose]]
 *        scene_hash [--threads N] MODEL_DIR --state WRITE_FILE [READ_FILE]
 * (--threads: the step's thread count; the hashes must not change). The
 * second form saves a world's state to WRITE_FILE and, given READ_FILE (a
 * state another build saved), loads and steps it too
 * (tools/scene-hash/state_exchange.h). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "scene_hash.h"
#include "state_exchange.h"
#include "tumbrel/tumbrel_ext.h"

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
    TbStateApi state;
    int exchange;
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("usage: %s [--threads N] MODEL_DIR [SCENE [verbose]]\n"
               "       %s [--threads N] MODEL_DIR --state WRITE_FILE [READ_FILE]\n"
               "Runs the sample scenes with the models of MODEL_DIR (samples/models) and\n"
               "prints each step's state hash; with --state, saves a world's state to\n"
               "WRITE_FILE and loads and steps READ_FILE, a state another build saved.\n",
               argv[0], argv[0]);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "--threads") == 0) {
        char* end = NULL;
        long threads = strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || threads < 0 || threads > 64) {
            fprintf(stderr, "%s: --threads takes a count from 0 to 64, not '%s'\n", argv[0], argv[2]);
            return 2;
        }
        TBX_SetThreadCount((int)threads);
        argv += 2;
        argc -= 2;
    }
    exchange = argc >= 4 && strcmp(argv[2], "--state") == 0;
    if (argc < 2 || (exchange && argc > 5) || (!exchange && argc > 4) || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s [--threads N] MODEL_DIR [SCENE [verbose]]\n"
                        "       %s [--threads N] MODEL_DIR --state WRITE_FILE [READ_FILE]\n",
                argv[0], argv[0]);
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
    if (exchange) {
        state.SaveState = TBX_SaveState;
        state.LoadState = TBX_LoadState;
        state.StateHash = TBX_StateHash;
        return ExchangeStates(&api, &state, argv[1], argv[3], argc == 5 ? argv[4] : NULL,
                              stdout) == 0
                   ? 0
                   : 1;
    }
    return RunScenes(&api, argv[1], argc >= 3 ? argv[2] : NULL, argc == 4, stdout) > 0 ? 0 : 1;
}
