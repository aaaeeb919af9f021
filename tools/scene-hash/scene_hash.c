/* The sample scenes and the state hash. Nothing here depends on the
 * platform: the library is reached only through the TbApi table. */
#include "scene_hash.h"

#include <stdint.h>
#include <string.h>

/* Ids above this are not looked at; no scene makes that many bodies. */
#define kIdScan 48

typedef struct Scene {
    const TbApi* api;
    const char* modelDir;
    const char* name;
    FILE* out;
    int step;
    int lines;
    int gravityToggles;
    int verbose;
} Scene;

/* 64-bit FNV-1a over raw bytes: any bit that differs changes the hash. */
typedef struct Hash {
    uint64_t h;
} Hash;

static void HashBytes(Hash* hash, const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    size_t i;
    for (i = 0; i < size; ++i) {
        hash->h ^= p[i];
        hash->h *= 1099511628211ull;
    }
}

static void HashInt(Hash* hash, int v) {
    unsigned char b[4];
    b[0] = (unsigned char)(v & 0xFF);
    b[1] = (unsigned char)((v >> 8) & 0xFF);
    b[2] = (unsigned char)((v >> 16) & 0xFF);
    b[3] = (unsigned char)((v >> 24) & 0xFF);
    HashBytes(hash, b, 4);
}

static void HashVec(Hash* hash, const TB_Vec3d* v) {
    HashBytes(hash, &v->x, 8);
    HashBytes(hash, &v->y, 8);
    HashBytes(hash, &v->z, 8);
}

static TB_Vec3d V(double x, double y, double z) {
    TB_Vec3d v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

/* Everything the host can read back: per body its position, up axis,
 * rest counter, triangle count, drawing vertices and view test; the body
 * count, the hand and a proximity query. */
static uint64_t StateHash(const Scene* s) {
    const TbApi* api = s->api;
    Hash hash = {14695981039346656037ull};
    const TB_Vec3d camera = V(0.0, 30.0, -150.0);
    const TB_Vec3d probe = V(0.0, 10.0, 0.0);
    int held = -1;
    double handDistance = 0.0;
    int id;

    HashInt(&hash, api->GetRigitNum());
    for (id = 0; id < kIdScan; ++id) {
        TB_Vec3d position = V(0, 0, 0), up = V(0, 0, 0);
        int rest = 0;
        int triangles = api->GetRigitTnum(id);
        api->GetRigitStat(id, &position, &up, &rest);
        HashInt(&hash, id);
        HashVec(&hash, &position);
        HashVec(&hash, &up);
        HashInt(&hash, rest);
        HashInt(&hash, triangles);
        if (triangles > 0) {
            const TB_DrawVertex* v = api->GetRigitPoly(id);
            HashBytes(&hash, v, (size_t)triangles * 3u * sizeof(TB_DrawVertex));
        }
        HashInt(&hash, api->CheckCulling(id, &camera, 90.0, -10.0));
    }
    api->GetRigitHand(&held, &handDistance);
    HashInt(&hash, held);
    HashBytes(&hash, &handDistance, 8);
    HashInt(&hash, api->CheckBsphere(&probe, 12.5));
    return hash.h;
}

/* The state behind the hash, readable; %a keeps every bit. */
static void PrintState(const Scene* s) {
    const TbApi* api = s->api;
    int id, held = -1;
    double distance = 0.0;
    for (id = 0; id < kIdScan; ++id) {
        TB_Vec3d p = V(0, 0, 0), u = V(0, 0, 0);
        int rest = 0;
        if (api->GetRigitTnum(id) <= 0) continue;
        api->GetRigitStat(id, &p, &u, &rest);
        fprintf(s->out, "  body %d pos %.9g %.9g %.9g up %.9g %.9g %.9g rest %d\n", id, p.x, p.y,
                p.z, u.x, u.y, u.z, rest);
    }
    api->GetRigitHand(&held, &distance);
    fprintf(s->out, "  hand %d %.9g\n", held, distance);
}

static void Step(Scene* s) {
    uint64_t h;
    s->api->Oparation();
    h = StateHash(s);
    fprintf(s->out, "%s %4d %2d %08lx%08lx\n", s->name, s->step, s->api->GetRigitNum(),
            (unsigned long)(h >> 32), (unsigned long)(h & 0xFFFFFFFFu));
    if (s->verbose) PrintState(s);
    s->step += 1;
    s->lines += 1;
}

static void Steps(Scene* s, int count) {
    int i;
    for (i = 0; i < count; ++i) Step(s);
}

static void Add(Scene* s, const char* file, double x, double y, double z, double ax, double ay,
                double az) {
    char path[1024];
    size_t dir = strlen(s->modelDir), name = strlen(file);
    if (dir + 1 + name + 1 > sizeof path) return;
    memcpy(path, s->modelDir, dir);
    path[dir] = '/';
    memcpy(path + dir + 1, file, name + 1);
    s->api->AddRigitObject(path, x, y, z, ax, ay, az);
}

static void ToggleGravity(Scene* s) {
    s->api->SetGravitySwitch();
    s->gravityToggles += 1;
}

static void Hand(Scene* s, TB_Vec3d origin, double yaw, double pitch, double turn, double tilt,
                 int mode, int signKeep, int viewTurn) {
    s->api->SetRigitHand(&origin, yaw, pitch, turn, tilt, mode, signKeep, viewTurn);
}

/* Two boxes dropped turned; they land, tumble and come to rest. */
static void SceneDrop(Scene* s) {
    Add(s, "cube10.mqo", 0, 40, 0, 30, 45, 10);
    Add(s, "cube20.mqo", 25, 70, 5, 0, 15, 0);
    Steps(s, 300);
}

/* A stack on an immovable plank, then a ball of 440 triangles dropped on
 * it; masses, friction and damping changed on the way. */
static void SceneStack(Scene* s) {
    Add(s, "plank.mqo", 0, 3, 0, 0, 0, 0);
    s->api->SetRigit_m_and_f(0, 100.0, 0.2);
    Add(s, "cube10.mqo", 0, 15, 0, 0, 0, 0);
    Add(s, "cube10.mqo", 1.5, 27, 0.5, 0, 10, 0);
    Add(s, "tallbox.mqo", -2, 45, 0, 0, 0, 5);
    s->api->SetRigit_m_and_f(2, 2.5, 0.3);
    Steps(s, 120);
    Add(s, "ball.mqo", 3, 80, -2, 0, 0, 0);
    s->api->SetRigitGraDam(4, 0.12, 0.95);
    Steps(s, 180);
    s->api->SetRigit_m_and_f(1, 0.5, 0.01);
    Steps(s, 100);
}

/* A three-object model (one group) beside another group; gravity off and
 * on, a push, and the flag that lets a group touch itself. */
static void SceneMulti(Scene* s) {
    Add(s, "multi.mqo", 0, 30, 0, 10, 20, 30);
    Add(s, "cube2.mqo", 4, 50, 1, 0, 0, 0);
    s->api->SetRigitFlag(1, 2);
    Steps(s, 100);
    ToggleGravity(s);
    Steps(s, 10);
    {
        TB_Vec3d push = V(0.3, 1.2, -0.4);
        s->api->SetRigitAddSpd(0, &push);
        push = V(-0.5, 0.0, 0.25);
        s->api->SetRigitAddSpd(3, &push);
    }
    Steps(s, 50);
    ToggleGravity(s);
    s->api->SetRigitGraDam(2, 0.05, 0.9);
    Steps(s, 140);
}

/* The hand: pick a resting box, carry it while turning and tilting, drop
 * it; then drag a second box by its picked point. */
static void SceneHand(Scene* s) {
    const TB_Vec3d eye = V(0, 10, 0);
    int i;
    Add(s, "cube10.mqo", 0, 5.2, 50, 0, 0, 0);
    Add(s, "cube20.mqo", 30, 10.2, 40, 0, 0, 0);
    Hand(s, eye, 90, 0, 0, 0, 0, 0, 0);
    Steps(s, 60);
    Hand(s, eye, 90, -5.7, 0, 0, 1, 1, 0);
    Step(s);
    for (i = 0; i < 80; ++i) {
        Hand(s, eye, 90 - i * 0.25, -5.7 + i * 0.2, i < 40 ? 2.0 : 0.0, i < 40 ? 0.0 : 1.5, 2,
             1, i < 20 ? 1 : 0);
        Step(s);
    }
    for (i = 0; i < 30; ++i) {
        Hand(s, eye, 70, 10, 3.0, 2.0, 2, 0, 0);  /* sign switch 0: signs flip */
        Step(s);
    }
    Hand(s, eye, 70, 10, 0, 0, 0, 0, 0);
    Steps(s, 80);

    s->api->SetRigitFlag(1, 3);  /* clear the carry bit: drag */
    Hand(s, eye, 126.87, 0.2, 0, 0, 1, 1, 0);
    Step(s);
    for (i = 0; i < 100; ++i) {
        Hand(s, eye, 126.87 + i * 0.3, 2.0, 0, 0, 2, 1, 0);
        Step(s);
    }
    Hand(s, eye, 0, 0, 0, 0, 0, 0, 0);
    Steps(s, 40);
}

/* A player body that keeps upright while pushed, a box that knocks into
 * it, and a carried box brought against it (the step lets go of it). */
static void ScenePlayer(Scene* s) {
    TB_Vec3d eye = V(0, 12, -30);
    int i;
    Add(s, "tallbox.mqo", 0, 15.2, 0, 0, 0, 0);
    s->api->SetRigitPlayer(0);
    Add(s, "cube10.mqo", -30, 5.2, 0, 0, 0, 0);
    Add(s, "cube2.mqo", 0, 1.2, -10, 0, 0, 0);
    Hand(s, eye, 90, 0, 0, 0, 0, 0, 0);
    Steps(s, 10);
    {
        TB_Vec3d push = V(0.8, 0.1, 0.0);
        s->api->SetRigitAddSpd(1, &push);
    }
    Steps(s, 30);
    for (i = 0; i < 120; ++i) {
        if (i % 30 == 0) {
            TB_Vec3d nudge = V(0.0, 0.0, i % 60 == 0 ? 0.3 : -0.3);
            s->api->SetRigitAddSpd(0, &nudge);
        }
        Step(s);
    }
    /* Pick the small box in front of the player, then walk the hand
     * forward so that the carried box runs into the player. */
    Hand(s, eye, 90, -28.37, 0, 0, 1, 1, 0);
    Step(s);
    for (i = 0; i < 100; ++i) {
        eye.z += 0.1;
        Hand(s, eye, 90, -28.37, 0, 0, 2, 1, 0);
        Step(s);
    }
    Hand(s, eye, 90, 0, 0, 0, 0, 0, 0);
    Steps(s, 60);
}

/* Deleting marked bodies, adding after a deletion, clearing and adding
 * again. */
static void SceneDelete(Scene* s) {
    Add(s, "cube10.mqo", -20, 20, 0, 0, 0, 0);
    Add(s, "cube10.mqo", 0, 20, 0, 0, 0, 0);
    Add(s, "cube10.mqo", 20, 20, 0, 0, 0, 0);
    Add(s, "plank.mqo", 0, 40, 0, 0, 30, 0);
    Steps(s, 60);
    s->api->SetRigitFlag(1, 11 | 4);
    s->api->Delete();
    Steps(s, 40);
    Add(s, "multi.mqo", 0, 60, 0, 0, 0, 0);
    Steps(s, 60);
    s->api->SetRigitFlag(0, 0x104);
    s->api->SetRigitFlag(4, 4);
    s->api->Delete();
    Steps(s, 40);
    s->api->Clear();
    Add(s, "tallbox.mqo", 0, 30, 0, 45, 0, 45);
    Steps(s, 60);
    s->api->RigitEnd();
    Add(s, "cube20.mqo", 0, 10.5, 0, 0, 0, 0);
    Steps(s, 40);
}

/* A chain of four links on rods, pinned at the top and let go turned; a
 * box is later thrown into it. */
static void SceneChain(Scene* s) {
    Add(s, "chain.mqo", 0, 30, 0, 0, 0, 50);
    Steps(s, 250);
    Add(s, "cube10.mqo", -5, 95, 0, 0, 0, 0);
    {
        TB_Vec3d throwIt = V(-1.2, 0.3, 0.0);
        s->api->SetRigitAddSpd(4, &throwIt);
    }
    Steps(s, 150);
}

/* A ball on a rope, let go to the side; a motor wheel on its axle; a door
 * on two hinge pins, pushed. */
static void ScenePendulum(Scene* s) {
    Add(s, "pendulum.mqo", 0, 0, 0, 0, 0, 0);
    Steps(s, 300);
}

static void SceneWheel(Scene* s) {
    Add(s, "wheel.mqo", 0, 0, 0, 0, 0, 0);
    Steps(s, 300);
}

static void SceneDoor(Scene* s) {
    Add(s, "door.mqo", 0, 0, 0, 0, 0, 0);
    Steps(s, 30);
    {
        TB_Vec3d push = V(0.0, 0.0, 0.8);
        s->api->SetRigitAddSpd(0, &push);
    }
    Steps(s, 270);
}

/* A level in miniature: ten heaps of cubes far apart, a cradle of three
 * cubes struck in a row, a player, a cube thrown into the next heap and
 * one carried by the hand over the others, deletions and the gravity
 * switch. The threaded step runs the heaps as separate groups. */
static void SceneLevel(Scene* s) {
    int hx, hz, k, striker;
    for (hx = 0; hx < 5; ++hx) {
        for (hz = 0; hz < 2; ++hz) {
            for (k = 0; k < 4; ++k) {
                Add(s, "cube10.mqo", 45.0 * hx - 90 + 1.5 * k, 6 + 11.0 * k, 45.0 * hz - 20,
                    7.0 * k, 25.0 * hz + 10.0 * k, 0);
            }
        }
    }
    striker = s->api->GetRigitNum();
    Add(s, "cube10.mqo", -30, 5.2, 150, 0, 0, 0);
    Add(s, "cube10.mqo", 0, 5.2, 150, 0, 0, 0);
    Add(s, "cube10.mqo", 18.6, 5.2, 150, 0, 0, 0);
    Add(s, "tallbox.mqo", -150, 20, 0, 0, 0, 0);
    s->api->SetRigitPlayer(s->api->GetRigitNum() - 1);
    {
        TB_Vec3d strike = V(8.0, 0.0, 0.0);
        s->api->SetRigitAddSpd(striker, &strike);
    }
    Steps(s, 40);
    {
        TB_Vec3d throwIt = V(3.0, 0.6, 0.1);
        s->api->SetRigitAddSpd(1, &throwIt);
    }
    Steps(s, 30);
    {
        TB_Vec3d eye = V(-90.0, 40.0, -80.0);
        Hand(s, eye, 90, -20, 0, 0, 0, 0, 0);
        Steps(s, 1);
        Hand(s, eye, 90, -20, 0, 0, 1, 0, 0);
        Steps(s, 1);
        for (k = 0; k < 80; ++k) {
            eye.x += 2.0;
            Hand(s, eye, 90, -20, 0, 0, 2, 0, 0);
            Steps(s, 1);
        }
        Hand(s, eye, 90, -20, 0, 0, 0, 0, 0);
    }
    Steps(s, 40);
    s->api->SetRigitFlag(9, 11 | 4);
    s->api->SetRigitFlag(22, 11 | 4);
    s->api->Delete();
    Steps(s, 20);
    ToggleGravity(s);
    Steps(s, 10);
    ToggleGravity(s);
    Steps(s, 60);
}

typedef struct SceneEntry {
    const char* name;
    void (*run)(Scene* s);
} SceneEntry;

static const SceneEntry kScenes[] = {
    {"drop", SceneDrop},     {"stack", SceneStack},   {"multi", SceneMulti},
    {"hand", SceneHand},     {"player", ScenePlayer}, {"delete", SceneDelete},
    {"chain", SceneChain},   {"pendulum", ScenePendulum}, {"wheel", SceneWheel},
    {"door", SceneDoor},     {"level", SceneLevel},
};

const char* const kSceneNames[] = {"drop",   "stack", "multi",    "hand",  "player",
                                   "delete", "chain", "pendulum", "wheel", "door",
                                   "level",  NULL};

int RunScenes(const TbApi* api, const char* modelDir, const char* only, int verbose, FILE* out) {
    int lines = 0;
    size_t i;
    for (i = 0; i < sizeof kScenes / sizeof kScenes[0]; ++i) {
        Scene s;
        if (only && !strstr(kScenes[i].name, only)) continue;
        memset(&s, 0, sizeof s);
        s.api = api;
        s.modelDir = modelDir;
        s.name = kScenes[i].name;
        s.out = out;
        s.verbose = verbose;
        /* Every scene starts from an empty world with gravity on and the
         * hand open, whatever the scene before it left. */
        api->Clear();
        {
            TB_Vec3d origin = V(0, 0, 0);
            api->SetRigitHand(&origin, 0, 0, 0, 0, 0, 0, 0);
        }
        kScenes[i].run(&s);
        if (s.gravityToggles % 2 != 0) api->SetGravitySwitch();
        lines += s.lines;
    }
    fflush(out);
    return lines;
}
