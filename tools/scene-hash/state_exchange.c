/*
 * Builds a world, saves its state, steps it on and replays it from the saved bytes, comparing a
 * hash of the library's state after each step. ExchangeStates drives this: BuildWorld prepares the
 * world, Run steps it and records the hashes, and a Run after a load has to record the same ones.
 * The world itself lives in the library behind the two function tables, so order matters: the save
 * comes straight after BuildWorld, and each load directly before the Run that tests it. Comparable
 * lines go to `out`, failed checks to stderr.
 */
#include "state_exchange.h"

#include <stdlib.h>
#include <string.h>

/* Sizes the hash tables and bounds the loop in Run, so the two cannot drift apart. */
#define kReplaySteps 60

static void Add(const TbApi* api, const char* dir, const char* file, double x, double y,
                double z, double ay) {
    char path[1024];
    snprintf(path, sizeof path, "%s/%s", dir, file);
    api->AddRigitObject(path, x, y, z, 0, ay, 0);
}

static void Steps(const TbApi* api, int n) {
    int i;
    for (i = 0; i < n; ++i) api->Oparation();
}

/* Takes an emptied world through 30 steps in all (20 + 1 + 1 + 5 + 3). Builds that exchange states
   need the same calls with the same numbers here, because ExchangeStates compares a replay of the
   other build's state with its own run. */
static void BuildWorld(const TbApi* api, const char* dir) {
    TB_Vec3d origin = {60, 80, 0};
    api->Clear();
    Add(api, dir, "cube10.mqo", 0, 6, 0, 0);
    Add(api, dir, "chain.mqo", 30, 40, 0, 20);
    Add(api, dir, "inner_chain.mqo", -30, 30, 0, 0);
    Add(api, dir, "wheel.mqo", 0, 30, -40, 0);
    Add(api, dir, "cube20.mqo", 60, 11, 0, 0);
    Steps(api, 20);
    /* 4 | 11 is 15; the 4 marks body 1, which Delete then removes. Ids follow the order of adding,
       so a model inserted earlier changes which body is hit. */
    api->SetRigitFlag(1, 4 | 11);
    api->Delete();
    api->SetRigitPlayer(0);
    /* From (60, 80, 0) a pitch of -89.9 points almost straight down at cube20.mqo, added at (60,
       11, 0). The mode goes from 0 (open) to 1 (pick) to 2 (carry), with steps between, as the
       scenes do it. */
    api->SetRigitHand(&origin, 0, -89.9, 1, 0.5, 0, 1, 1);
    Steps(api, 1);
    api->SetRigitHand(&origin, 0, -89.9, 1, 0.5, 1, 1, 1);
    Steps(api, 1);
    api->SetRigitHand(&origin, 0, -89.9, 1, 0.5, 2, 1, 1);
    Steps(api, 5);
    /* This flips gravity and does not set it, so it ends up off only if it was on before. */
    api->SetGravitySwitch();
    Steps(api, 3);
}

static void Hash(const TbStateApi* state, unsigned int h[2]) {
    h[0] = h[1] = 0;
    state->StateHash(h);
}

/* Steps and prints, keeping the hashes in `hashes`. */
static void Run(const TbApi* api, const TbStateApi* state, const char* label,
                unsigned int hashes[kReplaySteps][2], FILE* out) {
    int i;
    int held = -1;
    double distance = 0;
    for (i = 0; i < kReplaySteps; ++i) {
        api->Oparation();
        Hash(state, hashes[i]);
        api->GetRigitHand(&held, &distance);
        fprintf(out, "%s %2d %2d %3d %08x%08x\n", label, i + 1, api->GetRigitNum(), held,
                hashes[i][1], hashes[i][0]);
    }
}

/* Returns a malloc'd buffer that the caller frees, or NULL on failure. */
static unsigned char* ReadFile(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* data;
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) != 0 || (*size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return NULL;
    }
    /* An empty file still asks for 1 byte, since malloc(0) may return NULL and would look like a
       failed read. */
    data = (unsigned char*)malloc(*size > 0 ? (size_t)*size : 1);
    if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

int ExchangeStates(const TbApi* api, const TbStateApi* state, const char* modelDir,
                   const char* writePath, const char* readPath, FILE* out) {
    static unsigned int own[kReplaySteps][2], replay[kReplaySteps][2];
    unsigned int before[2], after[2];
    unsigned char* saved;
    int size, failures = 0;
    FILE* f;

    BuildWorld(api, modelDir);
    Hash(state, before);
    /* With no buffer the call only reports the size needed; the second call has to return that
       same size to count as a full save. */
    size = state->SaveState(NULL, 0);
    if (size <= 0) {
        fprintf(stderr, "FAIL: TBX_SaveState gives %d\n", size);
        return 1;
    }
    saved = (unsigned char*)malloc((size_t)size);
    if (!saved || state->SaveState(saved, size) != size) {
        fprintf(stderr, "FAIL: TBX_SaveState did not write its state\n");
        free(saved);
        return 1;
    }
    Hash(state, after);
    if (after[0] != before[0] || after[1] != before[1]) {
        fprintf(stderr, "FAIL: saving changed the hash\n");
        failures += 1;
    }
    fprintf(out, "saved %d bytes, hash %08x%08x, %d bodies\n", size, before[1], before[0],
            api->GetRigitNum());
    f = fopen(writePath, "wb");
    if (!f || fwrite(saved, 1, (size_t)size, f) != (size_t)size || fclose(f) != 0) {
        fprintf(stderr, "FAIL: cannot write %s\n", writePath);
        failures += 1;
    }
    /* This moves the world 60 steps past the save, so the load below really has to bring the
       earlier state back for the hash to equal `before`. */
    Run(api, state, "own", own, out);

    /* The own state again: the run must repeat. */
    if (state->LoadState(saved, size) != 0) {
        fprintf(stderr, "FAIL: the own state is refused\n");
        failures += 1;
    }
    Hash(state, after);
    if (after[0] != before[0] || after[1] != before[1]) {
        fprintf(stderr, "FAIL: loading the own state changed the hash\n");
        failures += 1;
    }
    Run(api, state, "again", replay, out);
    if (memcmp(own, replay, sizeof own) != 0) {
        fprintf(stderr, "FAIL: the run from the own state parts from the first run\n");
        failures += 1;
    }
    free(saved);

    if (readPath) {
        long otherSize = 0;
        unsigned char* other = ReadFile(readPath, &otherSize);
        int code;
        if (!other) {
            fprintf(stderr, "FAIL: cannot read %s\n", readPath);
            return failures + 1;
        }
        code = state->LoadState(other, (int)otherSize);
        free(other);
        Hash(state, after);
        fprintf(out, "loaded %ld bytes: code %d, hash %08x%08x\n", otherSize, code, after[1],
                after[0]);
        if (code != 0) {
            fprintf(stderr, "FAIL: the other build's state is refused (%d)\n", code);
            return failures + 1;
        }
        Run(api, state, "other", replay, out);
        /* `own` still holds the first run, so all 60 hash pairs have to agree, not just the last. */
        if (memcmp(own, replay, sizeof own) != 0) {
            fprintf(stderr, "FAIL: the run from the other build's state parts from this one\n");
            failures += 1;
        }
    }
    api->Clear();
    return failures;
}
