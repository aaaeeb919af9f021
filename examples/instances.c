/* A Tumbrel host that draws its own meshes: it keeps one mesh (a crate),
 * makes bodies of it with TBX_AddRigitMesh, steps the world, and then
 * builds one instance matrix per body from TBX_GetRigitTransform, as a
 * renderer fills a GPU instancing buffer. To show that the matrices place
 * the host's mesh exactly where the library has the body, it draws the
 * mesh through each matrix and compares with the library's own triangles
 * (TB_GetRigitPoly).
 *
 * Usage: instances [COUNT [STEPS]]   (default 6 crates, 400 steps) */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "tumbrel/tumbrel.h"
#include "tumbrel/tumbrel_ext.h"

/* The host's mesh: a crate 12 wide, 8 high, 8 deep, in the model file's
 * coordinates (the library negates z, as it does for model files). */
static const float kPoints[8 * 3] = {-6, -4, -4, 6, -4, -4, -6, 4, -4, 6, 4, -4,
                                     -6, -4, 4,  6, -4, 4,  -6, 4, 4,  6, 4, 4};
static const int kTriangles[12 * 3] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

/* The mesh in the body's own frame: z negated, then about the centre of
 * the points, summed in float in point order as the library does. */
static void BodyFramePoints(float local[8][3]) {
    float sum[3] = {0, 0, 0};
    int i, c;
    for (i = 0; i < 8; ++i) {
        sum[0] += kPoints[3 * i];
        sum[1] += kPoints[3 * i + 1];
        sum[2] += -kPoints[3 * i + 2];
    }
    for (i = 0; i < 8; ++i) {
        for (c = 0; c < 3; ++c) {
            float v = c == 2 ? -kPoints[3 * i + c] : kPoints[3 * i + c];
            local[i][c] = v - sum[c] / 8.0f;
        }
    }
}

/* A point of the body's frame times the row-vector instance matrix, in the
 * order the header gives. */
static void Transform(const float l[3], const float m[16], float out[3]) {
    int c;
    for (c = 0; c < 3; ++c) out[c] = ((l[0] * m[c] + l[1] * m[4 + c]) + l[2] * m[8 + c]) + m[12 + c];
}

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 6;
    int steps = argc > 2 ? atoi(argv[2]) : 400;
    float local[8][3];
    float worst = 0;
    int i, n, ids[64];
    if (count < 1 || count > 64 || steps < 0) {
        fprintf(stderr, "usage: %s [COUNT (1-64) [STEPS]]\n", argv[0]);
        return 2;
    }
    BodyFramePoints(local);
    for (i = 0; i < count; ++i) {
        int id = -1;
        /* A stack, each crate turned a little more about the vertical. */
        int status = TBX_AddRigitMesh(kPoints, 8, kTriangles, 12, 0.0, 6.0 + 10.0 * i, 0.0, 0.0,
                                      15.0 * i, 0.0, &id);
        if (status != TBX_OK) {
            fprintf(stderr, "crate %d not added (%d): %s", i, status, TBX_GetLastError());
            return 1;
        }
    }
    for (i = 0; i < steps; ++i) TB_Oparation();

    n = TBX_GetRigitIds(ids, 64);
    for (i = 0; i < n && i < 64; ++i) {
        float m[16], drawn[3];
        const TB_DrawVertex* poly = TB_GetRigitPoly(ids[i]);
        int t, k;
        TBX_GetRigitTransform(ids[i], m);
        printf("instance %d: x %8.4f %8.4f %8.4f  y %8.4f %8.4f %8.4f  z %8.4f %8.4f %8.4f  "
               "at %9.4f %9.4f %9.4f\n",
               ids[i], m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13],
               m[14]);
        /* The host's triangles through the matrix against the library's. */
        for (t = 0; t < TB_GetRigitTnum(ids[i]); ++t) {
            for (k = 0; k < 3; ++k) {
                const TB_DrawVertex* v = &poly[3 * t + k];
                Transform(local[kTriangles[3 * t + k]], m, drawn);
                worst = fmaxf(worst, fabsf(drawn[0] - v->x));
                worst = fmaxf(worst, fabsf(drawn[1] - v->y));
                worst = fmaxf(worst, fabsf(drawn[2] - v->z));
            }
        }
    }
    printf("%d instances; largest gap between the host's drawing and the library's: %g\n", n,
           worst);
    return 0;
}
