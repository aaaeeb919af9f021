/* bench_dll_pile: the pile of cubes timed through the library's exports,
 * built natively (linked to libtumbrel) and as a 32-bit Windows program
 * linked to Tumbrel.dll (run under Wine by scripts/bench-dll.sh), so the
 * two can be set side by side. Prints the mean, p50, p95, p99 and max
 * step and the mean of the first 100 steps, and a hash of the final
 * state (equal on both: the same results).
 *
 * Usage: bench_dll_pile MODEL_DIR [SIDE [N [STEPS]]]   (default 20 1000 300) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tumbrel/tumbrel.h"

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

int main(int argc, char** argv) {
    int side = 20, n = 1000, steps = 300;
    char model[1024];
    if (argc < 2 || (argc > 2 && !ParsePositive(argv[2], &side)) ||
        (argc > 3 && !ParsePositive(argv[3], &n)) || (argc > 4 && !ParsePositive(argv[4], &steps))) {
        fprintf(stderr, "usage: bench_dll_pile MODEL_DIR [SIDE [N [STEPS]]]\n");
        return 2;
    }
    snprintf(model, sizeof model, "%s/cube%d.mqo", argv[1], side);

    /* The bench_pile scene: k x k cubes per layer (k^3 >= N, k <= 10),
     * centres 1.5 sides apart, the lowest layer 1.5 sides up. */
    int k = 1;
    while (k < 10 && k * k * k < n) ++k;
    const double gap = 1.5 * side, offset = 0.5 * gap * (k - 1);
    TB_Clear();
    for (int i = 0; i < n; ++i) {
        const int layer = i / (k * k), row = (i / k) % k, col = i % k;
        TB_AddRigitObject(model, gap * col - offset, gap + gap * layer, gap * row - offset, 0, 0, 0);
    }
    if (TB_GetRigitNum() != n) {
        fprintf(stderr, "bench_dll_pile: the cube model did not load: %s\n", model);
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
    for (int id = 0; id < n; ++id) {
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
    printf("cubes of side %d, N=%d, %d steps, ms per step: mean %.2f p50 %.2f p95 %.2f p99 %.2f "
           "max %.2f first-100 %.2f; state %016llx\n",
           side, n, steps, sum / steps, Rank(ms, steps, 0.5), Rank(ms, steps, 0.95),
           Rank(ms, steps, 0.99), ms[steps - 1], first / (steps < 100 ? steps : 100), h);
    free(ms);
    return 0;
}
