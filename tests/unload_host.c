/* A host that loads the shared library at run time, fills the world
 * (player, held body, several groups), and unloads it, once after
 * TB_RigitEnd and once with bodies still in the world. Loading it again
 * must give an empty world. Run under a leak checker, it shows that
 * TB_RigitEnd and unloading release everything. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tumbrel/tumbrel.h"

typedef void(TB_CALL *AddFn)(const char *, double, double, double, double, double, double);
typedef void(TB_CALL *VoidFn)(void);
typedef int(TB_CALL *CountFn)(void);
typedef void(TB_CALL *IdFn)(int);
typedef void(TB_CALL *HandFn)(const TB_Vec3d *, double, double, double, double, int, int, int);
typedef void(TB_CALL *GetHandFn)(int *, double *);

struct Library {
    void *handle;
    AddFn add;
    VoidFn step, end;
    CountFn count;
    IdFn player;
    HandFn hand;
    GetHandFn getHand;
};

/* Stores the address of an export into a function pointer; POSIX makes
 * object and function pointers the same size for dlsym. */
static void Bind(void *handle, const char *name, void *function, int *ok) {
    void *p = dlsym(handle, name);
    if (!p) {
        fprintf(stderr, "missing %s\n", name);
        *ok = 0;
    }
    memcpy(function, &p, sizeof p);
}

static int Open(struct Library *lib) {
    int ok = 1;
    lib->handle = dlopen(TUMBREL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib->handle) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 0;
    }
    Bind(lib->handle, "TB_AddRigitObject", &lib->add, &ok);
    Bind(lib->handle, "TB_Oparation", &lib->step, &ok);
    Bind(lib->handle, "TB_RigitEnd", &lib->end, &ok);
    Bind(lib->handle, "TB_GetRigitNum", &lib->count, &ok);
    Bind(lib->handle, "TB_SetRigitPlayer", &lib->player, &ok);
    Bind(lib->handle, "TB_SetRigitHand", &lib->hand, &ok);
    Bind(lib->handle, "TB_GetRigitHand", &lib->getHand, &ok);
    return ok;
}

/* Two groups, a player body and a body picked by the hand. */
static int Fill(const struct Library *lib) {
    const TB_Vec3d origin = {60.0, 20.0, 60.0};
    int held = -1;
    double distance = 0.0;
    int i;
    lib->add(TUMBREL_MODEL_DIR "/multi.mqo", 0, 30, 0, 0, 0, 0);
    lib->add(TUMBREL_MODEL_DIR "/cube10.mqo", 0, 20, 60, 0, 0, 0);
    lib->player(0);
    lib->hand(&origin, 0, 0, 0, 0, 0, 1, 0); /* release: the hand reaches 200 */
    lib->step();
    lib->hand(&origin, 0, 0, 0, 0, 1, 1, 0); /* pick the cube on the ray */
    lib->step();
    for (i = 0; i < 10; ++i) lib->step();
    lib->getHand(&held, &distance);
    if (lib->count() != 4) {
        fprintf(stderr, "expected 4 bodies, found %d\n", lib->count());
        return 0;
    }
    if (held != 3) fprintf(stderr, "note: the hand holds %d, not the cube\n", held);
    return 1;
}

int main(void) {
    struct Library lib;
    int round;
    for (round = 0; round < 2; ++round) {
        if (!Open(&lib)) return 1;
        if (lib.count() != 0) {
            fprintf(stderr, "a freshly loaded library has %d bodies\n", lib.count());
            return 1;
        }
        if (!Fill(&lib)) return 1;
        if (round == 0) {
            lib.end();
            if (lib.count() != 0) return 1;
            if (!Fill(&lib)) return 1; /* usable again, then unloaded full */
        }
        if (dlclose(lib.handle) != 0) {
            fprintf(stderr, "dlclose: %s\n", dlerror());
            return 1;
        }
    }
    return 0;
}
