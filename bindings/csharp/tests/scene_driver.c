/* The C side of the C# binding's test: the scene of BindingTest.cs run
 * through the C functions directly, every number printed as the hex of its
 * bits. The two outputs must be the same text. The extension functions'
 * part runs for each section the header has (the C# side asks the library
 * for the same functions).
 *
 * Usage: scene_driver MODELS_DIR */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tumbrel/tumbrel_ext.h"

static const char* models;
/* The ids the driver expects to be in the world, in the order they were added. Add appends to it
   and Remove takes out; the scene must stay within 16 bodies. */
static int live[16];
static int liveCount;

/* Prints the exact bits, so that even a difference in the last place or in the sign of zero shows
   up in the text: 1.0 comes out as 3ff0000000000000. The copy through memcpy reads the bits
   without breaking the aliasing rules. */
static void Hex64(double d) {
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    printf(" %016llx", (unsigned long long)bits);
}

/* Takes an untyped pointer so that the same function serves the float fields and the four-byte
   colours. */
static void Hex32(const void* p) {
    uint32_t bits;
    memcpy(&bits, p, sizeof bits);
    printf(" %08lx", (unsigned long)bits);
}

/* Works out the new ids itself, because the add call's result isn't used: the rise in the body
   count tells how many came, and they are taken to follow the last live id. With 0 and 1 live, a
   model that adds three bodies gets 2, 3 and 4. A model that adds nothing leaves the list as it
   was. */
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

/* Prints the library's count beside the bodies from the driver's own list, so a mismatch between
   the two can be seen. */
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

/* The ray always starts at the same point. Modes 0 and 1 pass 1 and 0 as the last two switches,
   mode 2 passes 0 and 1. */
static void SetHand(double yaw, double pitch, double turn, int mode) {
    TB_Vec3d origin = {0, 30, -100};
    TB_SetRigitHand(&origin, yaw, pitch, turn, turn * 0.25, mode, mode != 2, mode == 2);
}

/* Prints three vertices per triangle, one per line, each as twelve 32-bit words. With no triangles
   the loop doesn't run and the pointer is never read. */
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

/* Changes only the driver's list, not the world. It closes the gap in place, which works because j
   never gets ahead of k; an id that isn't listed changes nothing. */
static void Remove(int id) {
    int k, j = 0;
    for (k = 0; k < liveCount; ++k)
        if (live[k] != id) live[j++] = live[k];
    liveCount = j;
}

#if defined(TBX_ERROR_UNKNOWN_ID) || defined(TBX_ERROR_CONVERT_NO_OBJECT)
/* The error text on one line. */
static void PrintText(const char* label, const char* text) {
    printf("%s [", label);
    for (; *text; ++text) putchar(*text == '\n' ? '|' : *text);
    printf("]\n");
}

/* The caller owns the returned buffer and must free it. The text has no terminating zero, so it
   has to be passed on together with its length. When the file can't be opened the result is NULL
   and the length is left alone. */
static char* ReadFile(const char* name, int* length) {
    char path[1024];
    FILE* f;
    char* text;
    long size;
    snprintf(path, sizeof path, "%s/%s", models, name);
    f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* The extra byte keeps the request above zero for an empty file. */
    text = malloc((size_t)size + 1);
    *length = (int)fread(text, 1, (size_t)size, f);
    fclose(f);
    return text;
}
#endif

#ifdef TBX_ERROR_UNKNOWN_ID
/* Asks the library for the ids instead of using the live list, which the extension scene doesn't
   maintain. */
static void DumpExtended(const char* label) {
    int ids[64], n = TBX_GetRigitIds(ids, 64), k, j;
    printf("-- %s: %d bodies\n", label, n);
    /* The second test keeps the loop inside the array should the returned count be larger than 64. */
    for (k = 0; k < n && k < 64; ++k) {
        float m[16];
        double position[3], quaternion[4], velocity[3], mass, friction;
        Stat(ids[k]);
        TBX_GetRigitTransform(ids[k], m);
        TBX_GetRigitPose(ids[k], position, quaternion);
        TBX_GetRigitVelocity(ids[k], velocity);
        TBX_GetRigitMass(ids[k], &mass, &friction);
        printf("frame");
        for (j = 0; j < 16; ++j) Hex32(&m[j]);
        printf("\npose");
        for (j = 0; j < 3; ++j) Hex64(position[j]);
        for (j = 0; j < 4; ++j) Hex64(quaternion[j]);
        printf("\nmotion");
        for (j = 0; j < 3; ++j) Hex64(velocity[j]);
        Hex64(mass);
        Hex64(friction);
        printf(" %d\n", TBX_GetRigitFlag(ids[k]));
    }
}

static void Extensions(void) {
    /* The corners of a cube of side 10, numbered by bits: 1 stands for +x, 2 for +y and 4 for -z.
       Corner 6 is therefore (-5, 5, -5). */
    static const float points[24] = {-5, -5, 5, 5, -5, 5, -5, 5, 5, 5, 5, 5,
                                     -5, -5, -5, 5, -5, -5, -5, 5, -5, 5, 5, -5};
    /* Two triangles per face; the first two, for example, cover the face at x = -5. */
    static const int triangles[36] = {0, 6, 2, 0, 4, 6, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                                      2, 7, 3, 2, 6, 7, 0, 3, 1, 0, 2, 3, 4, 5, 7, 4, 7, 6};
    char path[1024];
    /* The -7 shows up in the output wherever a call leaves its result unwritten. */
    int first = -7, count = -7, mesh = -7, status, length = 0, k, id, joint, cube;
    double distance, point[3], origin[3] = {0, 5, -150}, direction[3] = {0, 0, 2};
    char* text;

    TBX_ResetWorld(); /* gravity on again, the hand released */
    snprintf(path, sizeof path, "%s/%s", models, "multi.mqo");
    status = TBX_AddRigitObjectEx(path, 0, 20, 0, 0, 30, 0, &first, &count);
    printf("ex %d %d %d\n", status, first, count);
    status = TBX_AddRigitMesh(points, 8, triangles, 12, 30, 30, 0, 0, 45, 0, &mesh);
    printf("mesh %d %d\n", status, mesh);
    text = ReadFile("cube10.mqo", &length);
    status = TBX_AddRigitObjectText(text, length, -30, 15, 0, 10, 0, 0, &first, &count, NULL, 0);
    printf("text %d %d %d\n", status, first, count);
    /* Kept apart because the call for the missing model below gets the same first and count
       variables. */
    cube = first;
    snprintf(path, sizeof path, "%s/%s", models, "no_such_model.mqo");
    status = TBX_AddRigitObjectEx(path, 0, 20, 0, 0, 0, 0, &first, &count);
    printf("missing %d %d %d\n", status, first, count);
    PrintText("error", TBX_GetLastError());
    PrintText("warnings", TBX_GetLastWarnings());
    {
        double a[3] = {30, 35, 0}, b[3] = {-30, 20, 0};
        int joints, unknown;
        joint = TBX_AddJoint(TBX_JOINT_ROPE, mesh, a, cube, b, -1, 0.5, 0);
        /* Read between the two calls, so the count is taken before the attempt with id 99. The
           results go into variables first because C doesn't fix the order in which the arguments
           of printf are evaluated. */
        joints = TBX_GetJointNum();
        unknown = TBX_AddJoint(TBX_JOINT_ROD, 99, a, cube, b, -1, 1, 0);
        printf("joint %d %d %d\n", joint, joints, unknown);
    }
    TB_SetRigitPlayer(mesh);
    for (k = 0; k < 40; ++k) TB_Oparation();
    DumpExtended("extended");
    printf("gravity %d player %d\n", TBX_GetGravitySwitch(), TBX_GetRigitPlayer());

    status = TBX_RayCast(origin, direction, 500, 0, &id, &distance, point);
    printf("ray %d %d", status, id);
    Hex64(distance), Hex64(point[0]), Hex64(point[1]), Hex64(point[2]);
    /* The same ray again, now with flags to pass over the player, which is the mesh body, and
       sleeping bodies. */
    status = TBX_RayCast(origin, direction, 500, TBX_RAY_SKIP_PLAYER | TBX_RAY_SKIP_ASLEEP, &id,
                         &distance, point);
    printf("\nray %d %d", status, id);
    Hex64(distance), Hex64(point[0]), Hex64(point[1]), Hex64(point[2]);
    printf("\n");

    {
        double p[3] = {0, 40, 10}, a[3] = {0, 90, 45}, nan[3] = {0, 0, 0};
        int placed, unknown, refused, removed;
        /* Makes a NaN at run time; a single bad coordinate is enough for this case. */
        nan[1] = strtod("nan", NULL);
        placed = TBX_SetRigitPose(0, p, a);
        unknown = TBX_SetRigitPose(99, p, a);
        refused = TBX_SetRigitPose(1, nan, a);
        printf("place %d %d %d\n", placed, unknown, refused);
        TBX_WakeRigit(2);
        /* Stored before printing, so that the joints are surely removed before the next line
           counts them. */
        removed = TBX_RemoveJointsOf(mesh);
        printf("unjoin %d %d\n", removed, TBX_GetJointNum());
    }
    for (k = 0; k < 20; ++k) TB_Oparation();
    DumpExtended("placed");
    free(text);
    TBX_ResetWorld();
    printf("reset %d %d %d\n", TB_GetRigitNum(), TBX_GetJointNum(), TBX_GetRigitPlayer());
}
#endif

#ifdef TBX_ERROR_STATE_MAGIC
/* A saved world loaded back steps as the saved one did. */
static void State(void) {
    int size, written, k;
    unsigned char* state;
    unsigned int hash[2], again[2];
    TB_Clear();
    /* Has to go with the clear: Add derives new ids from this list, and old entries would make it
       start too high. */
    liveCount = 0;
    Add("cube20.mqo", 0, 30, 0, 10, 20, 30);
    Add("multi.mqo", 0, 10, 40, 0, 0, 0);
    for (k = 0; k < 25; ++k) TB_Oparation();
    /* The call without a buffer gives the size to allocate; the second call fills it, and both
       results are printed. */
    size = TBX_SaveState(NULL, 0);
    state = malloc((size_t)size);
    written = TBX_SaveState(state, size);
    printf("saved %d %d\n", size, written);
    /* Taken at the moment of the save and again right after the load, so the two hashes on the
       printed line describe the same point in time. */
    TBX_StateHash(hash);
    for (k = 0; k < 30; ++k) TB_Oparation();
    Dump("after save");
    printf("loaded %d\n", TBX_LoadState(state, size));
    TBX_StateHash(again);
    printf("hash %08x%08x %08x%08x\n", hash[1], hash[0], again[1], again[0]);
    /* As many steps as between the save and the first dump, so both dumps show the world 30 steps
       after the saved state. */
    for (k = 0; k < 30; ++k) TB_Oparation();
    Dump("after load");
    /* Spoils the first byte, so the last load gets a state that differs from the saved one. */
    state[0] ^= 0xFF;
    printf("refused %d\n", TBX_LoadState(state, size));
    free(state);
}
#endif

#ifdef TBX_ERROR_CONVERT_NO_OBJECT
static void Convert(void) {
    int length = 0, k, sum = 0, size;
    char* text = ReadFile("cube10.mqo", &length);
    char* converted;
    char report[4096];
    /* The same two passes as for a saved state: first the size, then the text into a buffer of
       that size. */
    size = TBX_ConvertModelText(text, length, NULL, 0);
    converted = malloc((size_t)size + 1);
    TBX_ConvertModelText(text, length, converted, size);
    /* A running checksum stands in for the whole text. The mask to 24 bits also keeps the
       arithmetic within a 32-bit int, as 0xFFFFFF * 31 + 255 is about 520 million. The bytes "ab"
       give 97 * 31 + 98 = 3105. */
    for (k = 0; k < size; ++k) sum = (sum * 31 + (unsigned char)converted[k]) & 0xFFFFFF;
    TBX_ConvertModelReport(report, (int)sizeof report);
    printf("converted %d %06x\n", size, sum);
    PrintText("report", report);
    printf("not a model %d\n", TBX_ConvertModelText("hello", 5, NULL, 0));
    free(converted);
    free(text);
}
#endif

/* The order of calls is part of the test: the other program must make the same ones in the same
   order, and each part builds on the world the part before has left. Ids such as 1 to 4 are
   written out, so adding a model earlier would shift what they refer to. */
int main(int argc, char** argv) {
    int k;
    double fps;
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODELS_DIR\n", argv[0]);
        return 2;
    }
    models = argv[1];

    /* The sizes and offsets let a struct declared with a different layout on the other side show
       up as a plain difference in the text. */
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
        /* Runs from 1/40 to 1, moving yaw from 90 to 65 and pitch from -11.3 to 5. Halfway, at k =
           20, they are 77.5 and -3.15. */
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
        /* The same camera turned to the opposite yaw. */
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
    /* Keeps the yaw and pitch where the sweep ended, so only the mode and the turn change. */
    SetHand(65, 5, 0, 0);
    for (k = 0; k < 30; ++k) TB_Oparation();
    Hand();
    Dump("released");

    TB_Delete();
    /* TB_Delete takes no id, so the list is brought into line by hand: body 2 is the one given
       flag 15 above. */
    Remove(2);
    /* The new id is counted on from the last live one, not taken from the gap that body 2 left. */
    Add("cube2.mqo", 0, 50, 0, 0, 0, 0);
    for (k = 0; k < 20; ++k) TB_Oparation();
    Dump("after delete");

    TB_SetGravitySwitch();
    for (k = 0; k < 10; ++k) TB_Oparation();
    Dump("gravity off");
    Triangles(live[liveCount - 1]);

    printf("unknown ");
    /* Continues the line begun just above, so the output reads "unknown body 99". */
    Stat(99);
    printf("unknown triangles %d\n", TB_GetRigitTnum(99));
    TB_GetFps(&fps); /* measured time: called, not compared */

    TB_Clear();
    printf("cleared %d\n", TB_GetRigitNum());
#ifdef TBX_ERROR_STATE_MAGIC
    /* These three parts must print in the same order as their counterparts; each is left out when
       the header lacks its error code. */
    State();
#endif
#ifdef TBX_ERROR_CONVERT_NO_OBJECT
    Convert();
#endif
#ifdef TBX_ERROR_UNKNOWN_ID
    Extensions();
#endif
    return 0;
}
