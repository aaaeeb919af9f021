/* The C side of the C# binding's test: the scene of BindingTest.cs run
 * through the C functions directly, every number printed as the hex of its
 * bits. The two outputs must be the same text.
 *
 * Usage: scene_driver MODELS_DIR */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tumbrel/tumbrel_ext.h"

static const char* models;
static int live[16];
static int liveCount;

static void Hex64(double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    printf(" %016llx", (unsigned long long)bits);
}

static void Hex32(const void* p) {
    uint32_t bits;
    memcpy(&bits, p, sizeof bits);
    printf(" %08lx", (unsigned long)bits);
}

static void Add(const char* name, double x, double y, double z, double ax, double ay, double az) {
    char path[1024];
    int before = TB_GetRigitNum(), first = liveCount ? live[liveCount - 1] + 1 : 0, k, added;
    snprintf(path, sizeof path, "%s/%s", models, name);
    TB_AddRigitObject(path, x, y, z, ax, ay, az);
    added = TB_GetRigitNum() - before;
    for (k = 0; k < added; ++k) live[liveCount++] = first + k;
    printf("add %s %d\n", name, added);
}

static void Stat(int id) {
    TB_Vec3d p, u;
    int rest;
    TB_GetRigitStat(id, &p, &u, &rest);
    printf("body %d", id);
    Hex64(p.x), Hex64(p.y), Hex64(p.z), Hex64(u.x), Hex64(u.y), Hex64(u.z);
    printf(" %d\n", rest);
}

static void Dump(const char* label) {
    int k;
    printf("-- %s: %d bodies\n", label, TB_GetRigitNum());
    for (k = 0; k < liveCount; ++k) Stat(live[k]);
}

static void Hand(void) {
    int id;
    double distance;
    TB_GetRigitHand(&id, &distance);
    printf("hand %d", id);
    Hex64(distance);
    printf("\n");
}

static void SetHand(double yaw, double pitch, double turn, int mode) {
    TB_Vec3d origin = {0, 30, -100};
    TB_SetRigitHand(&origin, yaw, pitch, turn, turn * 0.25, mode, mode != 2, mode == 2);
}

static void Triangles(int id) {
    int n = TB_GetRigitTnum(id), v;
    const TB_DrawVertex* vertices = TB_GetRigitPoly(id);
    printf("triangles %d %d\n", id, n);
    for (v = 0; v < 3 * n; ++v) {
        const TB_DrawVertex* d = &vertices[v];
        Hex32(&d->x), Hex32(&d->y), Hex32(&d->z), Hex32(&d->nx), Hex32(&d->ny), Hex32(&d->nz);
        Hex32(d->diffuse), Hex32(d->specular), Hex32(&d->u), Hex32(&d->v), Hex32(&d->secondU),
            Hex32(&d->secondV);
        printf("\n");
    }
}

static void Remove(int id) {
    int k, j = 0;
    for (k = 0; k < liveCount; ++k)
        if (live[k] != id) live[j++] = live[k];
    liveCount = j;
}

int main(int argc, char** argv) {
    int k;
    double fps;
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODELS_DIR\n", argv[0]);
        return 2;
    }
    models = argv[1];

    printf("size Vec3d %d\nsize DrawVertex %d\n", (int)sizeof(TB_Vec3d), (int)sizeof(TB_DrawVertex));
    printf("offset X %d Y %d Z %d NX %d NY %d NZ %d Diffuse %d Specular %d U %d V %d SecondU %d SecondV %d\n",
           (int)offsetof(TB_DrawVertex, x), (int)offsetof(TB_DrawVertex, y),
           (int)offsetof(TB_DrawVertex, z), (int)offsetof(TB_DrawVertex, nx),
           (int)offsetof(TB_DrawVertex, ny), (int)offsetof(TB_DrawVertex, nz),
           (int)offsetof(TB_DrawVertex, diffuse), (int)offsetof(TB_DrawVertex, specular),
           (int)offsetof(TB_DrawVertex, u), (int)offsetof(TB_DrawVertex, v),
           (int)offsetof(TB_DrawVertex, secondU), (int)offsetof(TB_DrawVertex, secondV));

    TB_Clear();
    Add("cube20.mqo", 0, 10.1, 0, 0, 0, 0);
    Add("cube10.mqo", 40, 5.1, 20, 0, 30, 0);
    Add("multi.mqo", -60, 20, 40, 10, 20, 30);
    for (k = 0; k < 60; ++k) TB_Oparation();
    Dump("settled");
    /* The rest runs on four threads: the same bits as one. */
    TBX_SetThreadCount(4);
    printf("threads %d\n", TBX_GetThreadCount());

    /* Release (sets the reach), pick, then hold and sweep the ray round. */
    SetHand(90, -11.3, 0, 0);
    TB_Oparation();
    SetHand(90, -11.3, 0, 1);
    TB_Oparation();
    Hand();
    for (k = 1; k <= 40; ++k) {
        double t = (double)k / 40.0;
        SetHand(90 + (65 - 90) * t, -11.3 + (5 - -11.3) * t, 1, 2);
        TB_Oparation();
    }
    Hand();
    Dump("carried");

    {
        TB_Vec3d camera = {0, 60, -200}, centre, up, far = {1000, 1000, 1000};
        int rest;
        printf("culling");
        for (k = 0; k < liveCount; ++k) printf(" %d", TB_CheckCulling(live[k], &camera, 90, 0));
        printf(" %d\n", TB_CheckCulling(live[0], &camera, -90, 0));
        TB_GetRigitStat(1, &centre, &up, &rest);
        printf("sphere %d %d\n", TB_CheckBsphere(&centre, 5), TB_CheckBsphere(&far, 1));
    }
    for (k = 0; k < liveCount; ++k) Triangles(live[k]);

    /* Settings on single bodies, then let go. */
    {
        TB_Vec3d push = {1, 2, -0.5};
        TB_SetRigit_m_and_f(1, 2, 0.05);
        TB_SetRigitGraDam(3, 0.05, 0.99);
        TB_SetRigitAddSpd(4, &push);
        TB_SetRigitPlayer(4);
        TB_SetRigitFlag(2, 15);
    }
    SetHand(65, 5, 0, 0);
    for (k = 0; k < 30; ++k) TB_Oparation();
    Hand();
    Dump("released");

    TB_Delete();
    Remove(2);
    Add("cube2.mqo", 0, 50, 0, 0, 0, 0);
    for (k = 0; k < 20; ++k) TB_Oparation();
    Dump("after delete");

    TB_SetGravitySwitch();
    for (k = 0; k < 10; ++k) TB_Oparation();
    Dump("gravity off");
    Triangles(live[liveCount - 1]);

    printf("unknown ");
    Stat(99);
    printf("unknown triangles %d\n", TB_GetRigitTnum(99));
    TB_GetFps(&fps); /* measured time: called, not compared */

    TB_Clear();
    printf("cleared %d\n", TB_GetRigitNum());
    return 0;
}
