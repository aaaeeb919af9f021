/* A minimal Tumbrel host in C: adds the bodies of a model file, steps the
 * world, and reads back each body's position and its triangles, as a game
 * does once per frame before drawing.
 *
 * Usage: host MODEL.mqo [STEPS]     (default 120 steps, 2 seconds at 60 Hz) */
#include <stdio.h>
#include <stdlib.h>

#include "tumbrel/tumbrel.h"

int main(int argc, char** argv) {
    const char* model;
    int steps = 120, bodies, id, i;
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s MODEL.mqo [STEPS]\n", argv[0]);
        return 2;
    }
    model = argv[1];
    if (argc == 3) steps = atoi(argv[2]);

    /* Every object of the model becomes a body; the group is placed 40
     * units above the floor and turned 30 degrees about the vertical. */
    TB_AddRigitObject(model, 0.0, 40.0, 0.0, 0.0, 30.0, 0.0);
    bodies = TB_GetRigitNum();
    if (bodies == 0) {
        fprintf(stderr, "%s: no bodies (missing or malformed model file)\n", model);
        return 1;
    }

    /* One step per frame. */
    for (i = 0; i < steps; ++i) TB_Oparation();

    /* A body is named by its id; the first model's bodies are 0, 1, 2, ... */
    for (id = 0; id < bodies; ++id) {
        TB_Vec3d position, up;
        int rest = 0, triangles, t;
        const TB_DrawVertex* vertices;
        float lowest;

        TB_GetRigitStat(id, &position, &up, &rest);
        printf("body %d: position %.3f %.3f %.3f  up %.3f %.3f %.3f  %s\n", id, position.x,
               position.y, position.z, up.x, up.y, up.z, rest > 30 ? "asleep" : "awake");

        /* Three world-space vertices per triangle, with the flat normal:
         * ready for the host's own drawing. Use them before the next call. */
        triangles = TB_GetRigitTnum(id);
        vertices = TB_GetRigitPoly(id);
        lowest = vertices[0].y;
        for (t = 0; t < 3 * triangles; ++t)
            if (vertices[t].y < lowest) lowest = vertices[t].y;
        printf("  %d triangles, lowest corner at y %.3f, first normal %.3f %.3f %.3f\n",
               triangles, lowest, vertices[0].nx, vertices[0].ny, vertices[0].nz);
    }

    TB_RigitEnd(); /* removes every body and joint */
    return 0;
}
