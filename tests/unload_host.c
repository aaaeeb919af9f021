/* A host that loads the shared library at run time, fills the world
 * (player, held body, several groups), and unloads it, once after
 * TB_RigitEnd, once with bodies still in the world, and once with the
 * step's worker threads running. Loading it again must give an empty
 * world, and unloading must leave no thread behind. Run under a leak
 * checker, it shows that TB_RigitEnd and unloading release everything. */
#include <dirent.h>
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
typedef void(TB_CALL *ThreadsFn)(int);

struct Library {
    void *handle;
    AddFn add;
    VoidFn step, end;
    CountFn count;
    IdFn player;
    HandFn hand;
    GetHandFn getHand;
    ThreadsFn threads;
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
    Bind(lib->handle, "TBX_SetThreadCount", &lib->threads, &ok);
    return ok;
}

/* The threads of this process. */
static int CountThreads(void) {
    int n = 0;
    struct dirent *entry;
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] != '.') ++n;
    }
    closedir(dir);
    return n;
}

/* Heaps far apart, stepped on four threads: the workers start. */
static void FillOnThreads(const struct Library *lib) {
    int i;
    lib->threads(4);
    for (i = 0; i < 6; ++i) {
        lib->add(TUMBREL_MODEL_DIR "/cube10.mqo", 60.0 * i, 20, 0, 0, 0, 0);
        lib->add(TUMBREL_MODEL_DIR "/cube10.mqo", 60.0 * i, 35, 0, 10, 20, 0);
    }
    for (i = 0; i < 5; ++i) lib->step();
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

    /* Unloaded while the step's workers run. */
    {
        const int before = CountThreads();
        if (!Open(&lib)) return 1;
        FillOnThreads(&lib);
        if (CountThreads() <= before) {
            fprintf(stderr, "the threaded step started no worker\n");
            return 1;
        }
        lib.end();
        if (CountThreads() != before) {
            fprintf(stderr, "TB_RigitEnd left %d threads running\n", CountThreads() - before);
            return 1;
        }
        FillOnThreads(&lib);
        if (dlclose(lib.handle) != 0) {
            fprintf(stderr, "dlclose: %s\n", dlerror());
            return 1;
        }
        if (CountThreads() != before) {
            fprintf(stderr, "unloading left %d threads running\n", CountThreads() - before);
            return 1;
        }
    }
    return 0;
}
