/* bench_dll_pile: the pile of cubes timed through the library's exports,
 * built natively (linked to libtumbrel) and as a 32-bit Windows program
 * linked to Tumbrel.dll (run under Wine by scripts/bench-dll.sh), so the
 * two can be set side by side. Prints the mean, p50, p95, p99 and max
 * step and the mean of the first 100 steps, and a hash of the final
 * state (equal on both: the same results).
 *
 * Usage: bench_dll_pile MODEL_DIR [SIDE [N [STEPS]]] [--threads N] [--level]
 *        (default 20 1000 300; the options anywhere)
 *   --threads N: the step on N threads (TBX_SetThreadCount).
 *   --level: instead of the pile, a game level built like bench/threads'
 *     (heaps of 32 cubes of side 20 on plots 200 apart, every other one a
 *     neat stack, a chain on every eighth plot; about N bodies, each heap
 *     a group of its own); SIDE is ignored. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

#ifdef _WIN32
#include <windows.h>
static double NowMs(void) {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * (double)t.QuadPart / (double)f.QuadPart;
}
#else
#include <time.h>
static double NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return 1000.0 * (double)t.tv_sec + (double)t.tv_nsec / 1e6;
}
#endif

static int CompareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

/* Nearest rank. */
static double Rank(const double* sorted, int n, double q) {
    int i = (int)(q * n + 0.999999);
    return sorted[i <= 0 ? 0 : i - 1];
}

static int ParsePositive(const char* text, int* out) {
    char* end = NULL;
    long v = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || v <= 0 || v > 1000000) return 0;
    *out = (int)v;
    return 1;
}

/* bench/threads' level generator. */
static double Uniform(unsigned long long* state, double lo, double hi) {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return lo + (hi - lo) * ((double)(*state >> 11) / 9007199254740992.0);
}

/* As bench::BuildLevel (bench/threads/level.cpp), but drawing each
 * jumbled cube's numbers left to right, an order C fixes, so the native
 * and the Windows program build the same level. */
static void BuildLevel(int n, const char* modelDir) {
    char cube[1024], chain[1024];
    const int plots = (n + 31) / 32;
    const int side = (int)ceil(sqrt((double)plots));
    unsigned long long rng = 0x5DEECE66Dull;
    int made = 0;
    snprintf(cube, sizeof cube, "%s/cube20.mqo", modelDir);
    snprintf(chain, sizeof chain, "%s/chain.mqo", modelDir);
    for (int p = 0; p < plots && made < n; ++p) {
        const double px = 200.0 * (p % side) - 100.0 * side;
        const double pz = 200.0 * (p / side) - 100.0 * side;
        if (p % 8 == 7) {
            TB_AddRigitObject(chain, px, 80, pz, 0, 0, 30);
            made += 5;
            continue;
        }
        for (int k = 0; k < 32 && made < n; ++k, ++made) {
            const int col = k % 4, row = (k / 4) % 4, layer = k / 16;
            if (p % 2 == 0) {
                TB_AddRigitObject(cube, px + 22.0 * col - 33, 10.2 + 21.0 * layer,
                                  pz + 22.0 * row - 33, 0, 0, 0);
            } else {
                const double dx = Uniform(&rng, -6, 6), dz = Uniform(&rng, -6, 6);
                const double ax = Uniform(&rng, -180, 180), ay = Uniform(&rng, -180, 180);
                const double az = Uniform(&rng, -180, 180);
                TB_AddRigitObject(cube, px + 30.0 * col - 45 + dx, 20 + 32.0 * layer + 8.0 * row,
                                  pz + 30.0 * row - 45 + dz, ax, ay, az);
            }
        }
    }
}

int main(int argc, char** argv) {
    int side = 20, n = 1000, steps = 300, threads = 1, level = 0, given = 0, ok = 1;
    const char* args[4] = {NULL, NULL, NULL, NULL};
    char model[1024];
    /* The options may stand anywhere (scripts/bench-dll.sh passes its own
     * after the model folder). */
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            if (!ParsePositive(argv[++i], &threads)) ok = 0;
        } else if (strcmp(argv[i], "--level") == 0) {
            level = 1;
        } else if (given < 4) {
            args[given++] = argv[i];
        } else {
            ok = 0;
        }
    }
    if (!ok || given < 1 || (given > 1 && !ParsePositive(args[1], &side)) ||
        (given > 2 && !ParsePositive(args[2], &n)) || (given > 3 && !ParsePositive(args[3], &steps))) {
        fprintf(stderr,
                "usage: bench_dll_pile [--threads N] [--level] MODEL_DIR [SIDE [N [STEPS]]]\n");
        return 2;
    }
    snprintf(model, sizeof model, "%s/cube%d.mqo", args[0], side);

    TB_Clear();
    TBX_SetThreadCount(threads);
    if (TBX_GetThreadCount() != threads) {
        fprintf(stderr, "bench_dll_pile: %d threads refused\n", threads);
        return 1;
    }
    if (level) {
        BuildLevel(n, args[0]);
    } else {
        /* The bench_pile scene: k x k cubes per layer (k^3 >= N, k <= 10),
         * centres 1.5 sides apart, the lowest layer 1.5 sides up. */
        int k = 1;
        while (k < 10 && k * k * k < n) ++k;
        const double gap = 1.5 * side, offset = 0.5 * gap * (k - 1);
        for (int i = 0; i < n; ++i) {
            const int layer = i / (k * k), row = (i / k) % k, col = i % k;
            TB_AddRigitObject(model, gap * col - offset, gap + gap * layer, gap * row - offset, 0, 0,
                              0);
        }
        if (TB_GetRigitNum() != n) {
            fprintf(stderr, "bench_dll_pile: the cube model did not load: %s\n", model);
            return 1;
        }
    }
    const int bodies = TB_GetRigitNum();
    if (bodies == 0) {
        fprintf(stderr, "bench_dll_pile: the level's models did not load from %s\n", args[0]);
        return 1;
    }

    double* ms = (double*)malloc(sizeof(double) * (size_t)steps);
    if (!ms) return 1;
    double sum = 0, first = 0;
    for (int s = 0; s < steps; ++s) {
        const double t0 = NowMs();
        TB_Oparation();
        ms[s] = NowMs() - t0;
        sum += ms[s];
        if (s < 100) first += ms[s];
    }

    unsigned long long h = 1469598103934665603ull;
    for (int id = 0; id < bodies; ++id) {
        TB_Vec3d pos, up;
        int rest = 0;
        memset(&pos, 0, sizeof pos);
        memset(&up, 0, sizeof up);
        TB_GetRigitStat(id, &pos, &up, &rest);
        const unsigned char* bytes = (const unsigned char*)&pos;
        for (size_t i = 0; i < sizeof pos; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
        bytes = (const unsigned char*)&up;
        for (size_t i = 0; i < sizeof up; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    }
    TB_Clear();

    qsort(ms, (size_t)steps, sizeof(double), CompareDoubles);
    if (level) {
        printf("level, %d bodies, %d thread(s), %d steps, ms per step:", bodies, threads, steps);
    } else {
        printf("cubes of side %d, N=%d, %d thread(s), %d steps, ms per step:", side, n, threads,
               steps);
    }
    printf(" mean %.3f p50 %.3f p95 %.3f p99 %.3f max %.3f first-100 %.3f; state %016llx\n",
           sum / steps, Rank(ms, steps, 0.5), Rank(ms, steps, 0.95), Rank(ms, steps, 0.99),
           ms[steps - 1], first / (steps < 100 ? steps : 100), h);
    free(ms);
    return 0;
}
