/* A Windows host for Tumbrel.dll, built 32-bit for the 32-bit DLL and
 * 64-bit for the 64-bit one, run under Wine by scripts/windows-test.sh.
 * It loads the DLL the way a game does and checks:
 *  - the export directory read from the loaded image: ordinal base 3,
 *    slots up to the last listed ordinal, exactly the twenty names at
 *    ordinals 3-110 and the TBX_ extensions (tumbrel_ext.h) from 200 on,
 *    TB_Clear and TB_RigitEnd one entry, no other slot filled;
 *  - every export resolves by name and by ordinal to the same address,
 *    and empty slots and decorated names resolve to nothing;
 *  - 32-bit only: every export, classic and extension, removes exactly
 *    its argument bytes (raw calls with the stack at each 4-byte
 *    alignment, as hosts built by other compilers call) and keeps the
 *    stack pointer through a call of its exact stdcall type (x64 has one
 *    calling convention, in which the caller owns the stack);
 *  - every export called through a pointer of its exact type;
 *  - unloading with bodies present and loading again gives a fresh world;
 *  - the step on worker threads gives one thread's bits whether the
 *    workers are awake, asleep or started again, and the library unloads
 *    while they spin and while they sleep;
 *  - the frame-rate meter reads the multimedia timer;
 *  - misuse: model paths that cannot be read (a directory, a folder named
 *    like a model, a path through a file, a file another program holds
 *    locked) add no body and leave the world as it was; NULL pointers in
 *    every export that takes one change nothing, and NULL out-arguments
 *    are skipped while the others are written.
 * Then it runs the sample scenes and prints the per-step state hashes to
 * stdout; check results go to stderr. Exit status 0 when every check
 * passes.
 *
 * Usage: host_test.exe PATH\TO\Tumbrel.dll MODEL_DIR [SCENE [verbose]] */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "scene_hash.h"
#include "state_exchange.h"
#include "tumbrel/tumbrel_ext.h"

static int failures = 0;

static void Fail(const char* what, const char* detail) {
    fprintf(stderr, "FAIL: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    failures += 1;
}

static void Expect(int ok, const char* what, const char* detail) {
    if (!ok) Fail(what, detail);
}

/* The export table the DLL must have. */
typedef struct ExportEntry {
    const char* name;
    int ordinal;
    int argumentBytes;
} ExportEntry;

static const ExportEntry kExports[] = {
    {"TB_GetFps", 3, 4},
    {"TB_RigitEnd", 5, 0},
    {"TB_AddRigitObject", 10, 52},
    {"TB_Clear", 20, 0},
    {"TB_Delete", 25, 0},
    {"TB_Oparation", 30, 0},
    {"TB_CheckCulling", 36, 24},
    {"TB_CheckBsphere", 38, 12},
    {"TB_GetRigitNum", 40, 0},
    {"TB_GetRigitPoly", 50, 4},
    {"TB_GetRigitTnum", 60, 4},
    {"TB_GetRigitStat", 70, 16},
    {"TB_GetRigitHand", 75, 8},
    {"TB_SetRigitHand", 76, 48},
    {"TB_SetGravitySwitch", 77, 0},
    {"TB_SetRigit_m_and_f", 80, 20},
    {"TB_SetRigitPlayer", 90, 4},
    {"TB_SetRigitFlag", 100, 8},
    {"TB_SetRigitGraDam", 101, 20},
    {"TB_SetRigitAddSpd", 110, 8},
    /* Extensions (tumbrel_ext.h), from ordinal 200 on. Bodies, ids,
     * joints, ray casts, errors, settings: */
    {"TBX_GetRigitTransform", 200, 8},
    {"TBX_GetRigitPose", 201, 12},
    {"TBX_AddRigitMesh", 202, 68},
    {"TBX_AddRigitObjectText", 203, 72},
    {"TBX_AddRigitObjectEx", 204, 60},
    {"TBX_WakeRigit", 205, 4},
    {"TBX_SetRigitPose", 206, 12},
    {"TBX_GetRigitVelocity", 207, 8},
    {"TBX_AddJoint", 208, 40},
    {"TBX_RemoveJointsOf", 209, 4},
    {"TBX_GetJointNum", 210, 0},
    {"TBX_RayCast", 211, 32},
    {"TBX_GetLastError", 212, 0},
    {"TBX_GetGravitySwitch", 213, 0},
    {"TBX_GetRigitFlag", 214, 4},
    {"TBX_GetRigitMass", 215, 12},
    {"TBX_GetRigitIds", 216, 8},
    {"TBX_GetRigitPlayer", 217, 0},
    {"TBX_ResetWorld", 218, 0},
    {"TBX_GetLastWarnings", 219, 0},
    /* World state: */
    {"TBX_SaveState", 230, 8},
    {"TBX_LoadState", 231, 8},
    {"TBX_StateHash", 232, 4},
    /* Threads: */
    {"TBX_SetThreadCount", 240, 4},
    {"TBX_GetThreadCount", 241, 0},
    {"TBX_ConvertModelText", 245, 16},
    {"TBX_ConvertModelTextWith", 246, 20},
    {"TBX_ConvertModelReport", 247, 8},
};
#define kExportCount ((int)(sizeof kExports / sizeof kExports[0]))

/* The highest ordinal of the table: the export directory has a slot for
 * every ordinal from 3 to it. */
static int HighestOrdinal(void) {
    int i, highest = 0;
    for (i = 0; i < kExportCount; ++i)
        if (kExports[i].ordinal > highest) highest = kExports[i].ordinal;
    return highest;
}

static const ExportEntry* EntryByOrdinal(int ordinal) {
    int i;
    for (i = 0; i < kExportCount; ++i)
        if (kExports[i].ordinal == ordinal) return &kExports[i];
    return NULL;
}

/* ---- The export directory, read from the loaded image ---------------- */

static void CheckExportDirectory(HMODULE module) {
    const unsigned char* base = (const unsigned char*)module;
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
    /* IMAGE_NT_HEADERS is the 32- or the 64-bit form, as this program. */
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY* dir;
    const IMAGE_EXPORT_DIRECTORY* exp;
    const DWORD* functions;
    const DWORD* names;
    const WORD* nameOrdinals;
    char detail[256];
    DWORD i;

    Expect(dos->e_magic == IMAGE_DOS_SIGNATURE && nt->Signature == IMAGE_NT_SIGNATURE,
           "image headers", NULL);
#ifdef _WIN64
    Expect(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64, "x86-64 image", NULL);
#else
    Expect(nt->FileHeader.Machine == IMAGE_FILE_MACHINE_I386, "32-bit x86 image", NULL);
#endif
    Expect((nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0, "image is a DLL", NULL);
    dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir->VirtualAddress == 0) {
        Fail("export directory present", NULL);
        return;
    }
    exp = (const IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress);
    functions = (const DWORD*)(base + exp->AddressOfFunctions);
    names = (const DWORD*)(base + exp->AddressOfNames);
    nameOrdinals = (const WORD*)(base + exp->AddressOfNameOrdinals);

    snprintf(detail, sizeof detail, "%s", (const char*)(base + exp->Name));
    Expect(strcmp(detail, "Tumbrel.dll") == 0, "library name Tumbrel.dll", detail);
    snprintf(detail, sizeof detail, "base %lu", (unsigned long)exp->Base);
    Expect(exp->Base == 3, "ordinal base 3", detail);
    snprintf(detail, sizeof detail, "%lu functions, want %d", (unsigned long)exp->NumberOfFunctions,
             HighestOrdinal() - 2);
    Expect(exp->NumberOfFunctions == (DWORD)(HighestOrdinal() - 2),
           "a slot for every ordinal from 3 to the highest", detail);
    snprintf(detail, sizeof detail, "%lu names", (unsigned long)exp->NumberOfNames);
    Expect(exp->NumberOfNames == (DWORD)kExportCount, "exactly the listed names", detail);
    if (exp->NumberOfFunctions != (DWORD)(HighestOrdinal() - 2) || exp->Base != 3) return;

    /* Every slot: filled exactly when the table lists its ordinal, and no
     * entry forwards to another DLL. */
    for (i = 0; i < exp->NumberOfFunctions; ++i) {
        int ordinal = (int)(exp->Base + i);
        DWORD rva = functions[i];
        snprintf(detail, sizeof detail, "ordinal %d", ordinal);
        if (EntryByOrdinal(ordinal))
            Expect(rva != 0, "listed ordinal filled", detail);
        else
            Expect(rva == 0, "unlisted ordinal empty", detail);
        if (rva != 0)
            Expect(rva < dir->VirtualAddress || rva >= dir->VirtualAddress + dir->Size,
                   "export is code, not a forwarder", detail);
    }
    Expect(functions[5 - 3] == functions[20 - 3] && functions[5 - 3] != 0,
           "TB_RigitEnd (5) and TB_Clear (20) are one function", NULL);
    /* Apart from the alias, every export has an entry of its own. */
    for (i = 0; i < (DWORD)kExportCount; ++i) {
        int j;
        for (j = (int)i + 1; j < kExportCount; ++j) {
            int alias = kExports[i].ordinal == 5 && kExports[j].ordinal == 20;
            if (!alias &&
                functions[kExports[i].ordinal - 3] == functions[kExports[j].ordinal - 3]) {
                snprintf(detail, sizeof detail, "%s and %s", kExports[i].name, kExports[j].name);
                Fail("distinct exports have distinct entries", detail);
            }
        }
    }

    /* Every name: one of the table's, at its ordinal, in sorted order (the
     * loader searches the names by bisection). */
    for (i = 0; i < exp->NumberOfNames; ++i) {
        const char* name = (const char*)(base + names[i]);
        int ordinal = (int)(exp->Base + nameOrdinals[i]);
        const ExportEntry* entry = EntryByOrdinal(ordinal);
        snprintf(detail, sizeof detail, "%s at ordinal %d", name, ordinal);
        Expect(entry != NULL && strcmp(entry->name, name) == 0, "name at its ordinal", detail);
        if (i > 0)
            Expect(strcmp((const char*)(base + names[i - 1]), name) < 0, "names sorted", detail);
    }
}

/* ---- Resolution by name and by ordinal -------------------------------- */

static FARPROC Resolve(HMODULE module, const char* name, int ordinal) {
    char detail[128];
    FARPROC byName = GetProcAddress(module, name);
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    snprintf(detail, sizeof detail, "%s, ordinal %d", name, ordinal);
    Expect(byName != NULL, "resolves by name", detail);
    Expect(byOrdinal != NULL, "resolves by ordinal", detail);
    Expect(byName == byOrdinal, "name and ordinal give one address", detail);
    return byName;
}

static void CheckResolution(HMODULE module) {
    static const char* const kForeign[] = {
        "_TB_GetFps@4", "TB_GetFps@4", "_TB_GetFps", "TB_AddRigitObject@52", "DllMain",
        "DllMain@12",   "tb_getfps",   "TB_GETFPS", "TBX_GetJointNum@0", "_TBX_GetJointNum@0",
        "TBX_AddRigitMesh@68", "TBX_ResetWorld@0", "TBX_GetLastWarnings@0", NULL,
    };
    char detail[64];
    int ordinal, i;
    for (i = 0; i < kExportCount; ++i) Resolve(module, kExports[i].name, kExports[i].ordinal);
    Expect(GetProcAddress(module, "TB_Clear") == GetProcAddress(module, "TB_RigitEnd"),
           "TB_Clear is TB_RigitEnd", NULL);
    for (ordinal = 1; ordinal <= HighestOrdinal() + 10; ++ordinal) {
        if (EntryByOrdinal(ordinal)) continue;
        snprintf(detail, sizeof detail, "ordinal %d", ordinal);
        Expect(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) == NULL,
               "empty slot resolves to nothing", detail);
    }
    for (i = 0; kForeign[i]; ++i)
        Expect(GetProcAddress(module, kForeign[i]) == NULL, "no such export", kForeign[i]);
}

/* False when an export is missing (the table then cannot be used). */
static int FillApi(HMODULE module, TbApi* api) {
    int complete = 1;
#define TB_RESOLVE(field, name)                                \
    api->field = (void*)GetProcAddress(module, name);          \
    if (!api->field) complete = 0
    TB_RESOLVE(GetFps, "TB_GetFps");
    TB_RESOLVE(RigitEnd, "TB_RigitEnd");
    TB_RESOLVE(AddRigitObject, "TB_AddRigitObject");
    TB_RESOLVE(Clear, "TB_Clear");
    TB_RESOLVE(Delete, "TB_Delete");
    TB_RESOLVE(Oparation, "TB_Oparation");
    TB_RESOLVE(CheckCulling, "TB_CheckCulling");
    TB_RESOLVE(CheckBsphere, "TB_CheckBsphere");
    TB_RESOLVE(GetRigitNum, "TB_GetRigitNum");
    TB_RESOLVE(GetRigitPoly, "TB_GetRigitPoly");
    TB_RESOLVE(GetRigitTnum, "TB_GetRigitTnum");
    TB_RESOLVE(GetRigitStat, "TB_GetRigitStat");
    TB_RESOLVE(GetRigitHand, "TB_GetRigitHand");
    TB_RESOLVE(SetRigitHand, "TB_SetRigitHand");
    TB_RESOLVE(SetGravitySwitch, "TB_SetGravitySwitch");
    TB_RESOLVE(SetRigit_m_and_f, "TB_SetRigit_m_and_f");
    TB_RESOLVE(SetRigitPlayer, "TB_SetRigitPlayer");
    TB_RESOLVE(SetRigitFlag, "TB_SetRigitFlag");
    TB_RESOLVE(SetRigitGraDam, "TB_SetRigitGraDam");
    TB_RESOLVE(SetRigitAddSpd, "TB_SetRigitAddSpd");
#undef TB_RESOLVE
    return complete;
}

#ifndef _WIN64
/* ---- Raw calls: how many bytes does the callee remove? ---------------- */

/* RawCall(fn, args, words, pre, eaxOut) pushes args[words-1] ... args[0]
 * after lowering the stack by `pre` bytes below a 16-byte boundary, calls
 * fn, and returns esp-after minus esp-before-the-call: the bytes the
 * callee removed. Bit 31 is set when the callee changed esi or edi. */
unsigned __cdecl RawCall(FARPROC fn, const unsigned* args, unsigned words, unsigned pre,
                         unsigned* eaxOut);
__asm__(
    ".text\n"
    ".globl _RawCall\n"
    "_RawCall:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  andl $-16, %esp\n"
    "  subl 20(%ebp), %esp\n"
    "  movl 16(%ebp), %ecx\n"
    "  movl 12(%ebp), %esi\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %esp, %ebx\n"
    "  movl $0x5a5a5a5a, %esi\n"
    "  movl $0x3c3c3c3c, %edi\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebx, %ecx\n"
    "  cmpl $0x5a5a5a5a, %esi\n"
    "  jne 3f\n"
    "  cmpl $0x3c3c3c3c, %edi\n"
    "  je 4f\n"
    "3:\n"
    "  orl $0x80000000, %ecx\n"
    "4:\n"
    "  movl 24(%ebp), %edx\n"
    "  movl %eax, (%edx)\n"
    "  movl %ecx, %eax\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

/* An argument block, filled word by word as the stack holds it. */
typedef struct Args {
    unsigned w[24];
    unsigned count;
} Args;

static void PutWord(Args* a, unsigned v) { a->w[a->count++] = v; }
static void PutPtr(Args* a, const void* p) { PutWord(a, (unsigned)(size_t)p); }
static void PutDouble(Args* a, double d) {
    unsigned halves[2];
    memcpy(halves, &d, 8);
    PutWord(a, halves[0]);
    PutWord(a, halves[1]);
}

/* Calls one export raw at each of the four stack alignments a caller may
 * leave and checks the bytes it removes. Returns eax of the last call. */
static unsigned RawCheck(HMODULE module, const char* name, const Args* args) {
    const ExportEntry* entry = NULL;
    unsigned eax = 0, pad;
    char detail[160];
    int i;
    for (i = 0; i < kExportCount; ++i)
        if (strcmp(kExports[i].name, name) == 0) entry = &kExports[i];
    if (!entry) {
        Fail("raw call of a listed export", name);
        return 0;
    }
    Expect(args->count * 4 == (unsigned)entry->argumentBytes, "argument block as listed", name);
    if (!GetProcAddress(module, name)) return 0;  /* reported by the resolution check */
    for (pad = 0; pad < 16; pad += 4) {
        unsigned pre = (pad - 4u * args->count) & 15u;
        unsigned removed = RawCall(GetProcAddress(module, name), args->w, args->count, pre, &eax);
        snprintf(detail, sizeof detail, "%s removed %u bytes (want %d), stack offset %u", name,
                 removed & 0x7fffffffu, entry->argumentBytes, pad);
        Expect((removed & 0x80000000u) == 0, "callee keeps esi and edi", detail);
        Expect((removed & 0x7fffffffu) == (unsigned)entry->argumentBytes,
               "callee removes its argument bytes", detail);
    }
    return eax;
}

static void CheckRawCalls(HMODULE module, const char* modelDir) {
    char path[MAX_PATH];
    TB_Vec3d vec = {1.0, 2.0, 3.0}, pos, up;
    double d = 0;
    int id = 0, rest = 0;
    unsigned int hash[2];
    unsigned eax;
    Args a;

    snprintf(path, sizeof path, "%s/cube10.mqo", modelDir);
    a.count = 0; RawCheck(module, "TB_Clear", &a);
    a.count = 0; RawCheck(module, "TB_RigitEnd", &a);
    a.count = 0; PutWord(&a, 3); RawCheck(module, "TBX_SetThreadCount", &a);
    a.count = 0; eax = RawCheck(module, "TBX_GetThreadCount", &a);
    Expect(eax == 3, "raw thread count set and read", NULL);
    a.count = 0; PutWord(&a, 1); RawCheck(module, "TBX_SetThreadCount", &a);
    {
        /* A 4-corner face: converted into two triangles. */
        static const char quad[] =
            "Object \"q\" {\n vertex 4 {\n  0 0 0\n  9 0 0\n  9 9 0\n  0 9 0\n }\n"
            " face 1 {\n  4 V(0 3 2 1)\n }\n}\n";
        char out[512];
        unsigned needed;
        a.count = 0; PutPtr(&a, quad); PutWord(&a, (unsigned)(sizeof quad - 1));
        PutPtr(&a, NULL); PutWord(&a, 0);
        needed = RawCheck(module, "TBX_ConvertModelText", &a);
        Expect(needed > 0 && needed < sizeof out, "raw conversion asks for its size", NULL);
        memset(out, 0, sizeof out);
        a.count = 0; PutPtr(&a, quad); PutWord(&a, (unsigned)(sizeof quad - 1)); PutWord(&a, 0);
        PutPtr(&a, out); PutWord(&a, (unsigned)sizeof out);
        eax = RawCheck(module, "TBX_ConvertModelTextWith", &a);
        Expect(eax == needed &&
                   strcmp(out, "Object \"q\" {\n\tvertex 4 {\n\t\t0 0 0\n\t\t9 0 0\n\t\t9 9 0\n"
                               "\t\t0 9 0\n\t}\n\tface 2 {\n\t\t3 V(1 0 3)\n\t\t3 V(3 2 1)\n\t}\n}\n") == 0,
               "raw conversion writes the same triangles as everywhere", NULL);
        a.count = 0; PutPtr(&a, NULL); PutWord(&a, 0);
        eax = RawCheck(module, "TBX_ConvertModelReport", &a);
        Expect(eax > 1, "raw conversion report size", NULL);
    }
    a.count = 0;
    PutPtr(&a, path);
    PutDouble(&a, 0.0); PutDouble(&a, 20.0); PutDouble(&a, 0.0);
    PutDouble(&a, 10.0); PutDouble(&a, 20.0); PutDouble(&a, 30.0);
    RawCheck(module, "TB_AddRigitObject", &a);  /* four times: four bodies */
    a.count = 0; eax = RawCheck(module, "TB_GetRigitNum", &a);
    Expect(eax == 4, "four raw adds give four bodies", NULL);
    a.count = 0; PutPtr(&a, &d); RawCheck(module, "TB_GetFps", &a);
    a.count = 0; RawCheck(module, "TB_Oparation", &a);
    a.count = 0; PutWord(&a, 1); eax = RawCheck(module, "TB_GetRigitTnum", &a);
    Expect(eax == 12, "a cube has 12 triangles", NULL);
    a.count = 0; PutWord(&a, 1); eax = RawCheck(module, "TB_GetRigitPoly", &a);
    Expect(eax != 0, "drawing buffer address", NULL);
    a.count = 0; PutWord(&a, 1); PutPtr(&a, &pos); PutPtr(&a, &up); PutPtr(&a, &rest);
    RawCheck(module, "TB_GetRigitStat", &a);
    a.count = 0; PutWord(&a, 1); PutPtr(&a, &vec); PutDouble(&a, 90.0); PutDouble(&a, 0.0);
    RawCheck(module, "TB_CheckCulling", &a);
    a.count = 0; PutPtr(&a, &vec); PutDouble(&a, 5.0); RawCheck(module, "TB_CheckBsphere", &a);
    a.count = 0; PutPtr(&a, &id); PutPtr(&a, &d); RawCheck(module, "TB_GetRigitHand", &a);
    a.count = 0; PutPtr(&a, &vec);
    PutDouble(&a, 90.0); PutDouble(&a, -5.0); PutDouble(&a, 1.0); PutDouble(&a, 2.0);
    PutWord(&a, 0); PutWord(&a, 1); PutWord(&a, 1);
    RawCheck(module, "TB_SetRigitHand", &a);
    a.count = 0; RawCheck(module, "TB_SetGravitySwitch", &a);  /* four toggles: back on */
    a.count = 0; PutWord(&a, 2); PutDouble(&a, 2.0); PutDouble(&a, 0.1);
    RawCheck(module, "TB_SetRigit_m_and_f", &a);
    a.count = 0; PutWord(&a, 3); RawCheck(module, "TB_SetRigitPlayer", &a);
    a.count = 0; PutWord(&a, 0); PutWord(&a, 11); RawCheck(module, "TB_SetRigitFlag", &a);
    a.count = 0; PutWord(&a, 2); PutDouble(&a, 0.1); PutDouble(&a, 0.97);
    RawCheck(module, "TB_SetRigitGraDam", &a);
    a.count = 0; PutWord(&a, 2); PutPtr(&a, &vec); RawCheck(module, "TB_SetRigitAddSpd", &a);
    a.count = 0; RawCheck(module, "TB_Oparation", &a);
    a.count = 0; PutWord(&a, 0); PutWord(&a, 4); RawCheck(module, "TB_SetRigitFlag", &a);
    a.count = 0; RawCheck(module, "TB_Delete", &a);  /* once removes body 0 */
    a.count = 0; eax = RawCheck(module, "TB_GetRigitNum", &a);
    Expect(eax == 3, "a marked body is deleted", NULL);
    a.count = 0; PutPtr(&a, NULL); PutWord(&a, 0);
    eax = RawCheck(module, "TBX_SaveState", &a);
    Expect((int)eax > 20, "TBX_SaveState(NULL, 0) gives the state's size", NULL);
    a.count = 0; PutPtr(&a, path); PutWord(&a, 4);
    eax = RawCheck(module, "TBX_LoadState", &a);
    Expect((int)eax < 0, "four bytes of a path are no state", NULL);
    a.count = 0; PutPtr(&a, hash); RawCheck(module, "TBX_StateHash", &a);
    a.count = 0; RawCheck(module, "TB_Clear", &a);
}

/* ---- Typed calls: the stack pointer is kept ---------------------------- */

#define READ_ESP(v) __asm__ __volatile__("movl %%esp, %0" : "=r"(v))
#define KEEPS_STACK(name, call)                                  \
    do {                                                         \
        unsigned before_, after_;                                \
        READ_ESP(before_);                                       \
        call;                                                    \
        READ_ESP(after_);                                        \
        Expect(before_ == after_, "typed call keeps esp", name); \
    } while (0)
#else
/* ---- Typed calls ------------------------------------------------------- */

/* On x64 the caller reserves and releases the argument space, so there is
 * no stack count to check: each export is only called through its type. */
#define KEEPS_STACK(name, call) \
    do {                        \
        call;                   \
    } while (0)
#endif

/* Unoptimised so that the compiler keeps one stack depth between the two
 * reads: any difference is the callee's doing. */
__attribute__((noinline, optimize("O0"))) static void CheckTypedCalls(const TbApi* api,
                                                                       const char* modelDir) {
    char path[MAX_PATH];
    TB_Vec3d vec = {0.0, 10.0, -50.0}, pos, up;
    double d = 0;
    int id = 0, rest = 0, result = 0;
    TB_DrawVertex* poly = NULL;
    snprintf(path, sizeof path, "%s/cube10.mqo", modelDir);
    KEEPS_STACK("TB_Clear", api->Clear());
    KEEPS_STACK("TB_AddRigitObject", api->AddRigitObject(path, 0, 5.2, 0, 0, 0, 0));
    KEEPS_STACK("TB_AddRigitObject", api->AddRigitObject(path, 0, 30, 0, 0, 45, 0));
    KEEPS_STACK("TB_GetRigitNum", result = api->GetRigitNum());
    Expect(result == 2, "two bodies after two adds", NULL);
    KEEPS_STACK("TB_Oparation", api->Oparation());
    KEEPS_STACK("TB_GetFps", api->GetFps(&d));
    KEEPS_STACK("TB_CheckCulling", result = api->CheckCulling(0, &vec, 90.0, 0.0));
    KEEPS_STACK("TB_CheckBsphere", result = api->CheckBsphere(&vec, 1.0));
    KEEPS_STACK("TB_GetRigitPoly", poly = api->GetRigitPoly(0));
    Expect(poly != NULL && poly[0].diffuse[0] == 255, "drawing buffer filled", NULL);
    KEEPS_STACK("TB_GetRigitTnum", result = api->GetRigitTnum(0));
    Expect(result == 12, "a cube has 12 triangles", NULL);
    KEEPS_STACK("TB_GetRigitStat", api->GetRigitStat(0, &pos, &up, &rest));
    KEEPS_STACK("TB_SetRigitHand", api->SetRigitHand(&vec, 90, 0, 0, 0, 0, 0, 0));
    KEEPS_STACK("TB_GetRigitHand", api->GetRigitHand(&id, &d));
    KEEPS_STACK("TB_SetGravitySwitch", api->SetGravitySwitch());
    KEEPS_STACK("TB_SetGravitySwitch", api->SetGravitySwitch());
    KEEPS_STACK("TB_SetRigit_m_and_f", api->SetRigit_m_and_f(1, 1.0, 0.05));
    KEEPS_STACK("TB_SetRigitPlayer", api->SetRigitPlayer(1));
    KEEPS_STACK("TB_SetRigitFlag", api->SetRigitFlag(0, 11));
    KEEPS_STACK("TB_SetRigitGraDam", api->SetRigitGraDam(0, 0.1, 0.97));
    KEEPS_STACK("TB_SetRigitAddSpd", api->SetRigitAddSpd(0, &vec));
    KEEPS_STACK("TB_Oparation", api->Oparation());
    KEEPS_STACK("TB_Delete", api->Delete());
    KEEPS_STACK("TB_RigitEnd", api->RigitEnd());
    KEEPS_STACK("TB_GetRigitNum", result = api->GetRigitNum());
    Expect(result == 0, "no bodies after TB_RigitEnd", NULL);
}

/* ---- The extensions (tumbrel_ext.h) ------------------------------------ */

/* The extensions as function pointers of the header's exact types. */
typedef struct TbxApi {
#define TBX_FIELD(name) __typeof__(&TBX_##name) name
    TBX_FIELD(GetRigitTransform);
    TBX_FIELD(GetRigitPose);
    TBX_FIELD(AddRigitMesh);
    TBX_FIELD(AddRigitObjectText);
    TBX_FIELD(AddRigitObjectEx);
    TBX_FIELD(WakeRigit);
    TBX_FIELD(SetRigitPose);
    TBX_FIELD(GetRigitVelocity);
    TBX_FIELD(AddJoint);
    TBX_FIELD(RemoveJointsOf);
    TBX_FIELD(GetJointNum);
    TBX_FIELD(RayCast);
    TBX_FIELD(GetLastError);
    TBX_FIELD(GetGravitySwitch);
    TBX_FIELD(GetRigitFlag);
    TBX_FIELD(GetRigitMass);
    TBX_FIELD(GetRigitIds);
    TBX_FIELD(GetRigitPlayer);
    TBX_FIELD(ResetWorld);
    TBX_FIELD(GetLastWarnings);
#undef TBX_FIELD
} TbxApi;

/* False when an extension is missing. */
static int FillExtensions(HMODULE module, TbxApi* x) {
    int complete = 1;
#define TBX_RESOLVE(name)                                                   \
    x->name = (__typeof__(x->name))(void*)GetProcAddress(module, "TBX_" #name); \
    if (!x->name) complete = 0
    TBX_RESOLVE(GetRigitTransform);
    TBX_RESOLVE(GetRigitPose);
    TBX_RESOLVE(AddRigitMesh);
    TBX_RESOLVE(AddRigitObjectText);
    TBX_RESOLVE(AddRigitObjectEx);
    TBX_RESOLVE(WakeRigit);
    TBX_RESOLVE(SetRigitPose);
    TBX_RESOLVE(GetRigitVelocity);
    TBX_RESOLVE(AddJoint);
    TBX_RESOLVE(RemoveJointsOf);
    TBX_RESOLVE(GetJointNum);
    TBX_RESOLVE(RayCast);
    TBX_RESOLVE(GetLastError);
    TBX_RESOLVE(GetGravitySwitch);
    TBX_RESOLVE(GetRigitFlag);
    TBX_RESOLVE(GetRigitMass);
    TBX_RESOLVE(GetRigitIds);
    TBX_RESOLVE(GetRigitPlayer);
    TBX_RESOLVE(ResetWorld);
    TBX_RESOLVE(GetLastWarnings);
#undef TBX_RESOLVE
    return complete;
}

/* A cube of side 10 about its centre, as TBX_AddRigitMesh takes it. */
static const float kCubePoints[24] = {-5, -5, -5, 5, -5, -5, -5, 5, -5, 5, 5, -5,
                                      -5, -5, 5,  5, -5, 5,  -5, 5, 5,  5, 5, 5};
static const int kCubeTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

/* The text of a model file, or NULL. */
static char* ReadText(const char* path, int* length) {
    static char text[16384];
    FILE* f = fopen(path, "rb");
    size_t got;
    if (!f) return NULL;
    got = fread(text, 1, sizeof text, f);
    fclose(f);
    *length = (int)got;
    return text;
}

#ifndef _WIN64
static void CheckRawExtensionCalls(HMODULE module, const char* modelDir) {
    char path[MAX_PATH];
    char* text;
    int length = 0, first = -5, count = -5, ids[16], id = -5;
    float m[16];
    double p[3] = {0, 0, 0}, q[4], v[3], mass = 0, friction = 0, dist = 0;
    const double place[3] = {40, 30, 0}, angles[3] = {0, 45, 0};
    const double anchorA[3] = {0, 20, 0}, anchorB[3] = {40, 30, 0};
    const double origin[3] = {0, 20, 100}, down[3] = {0, 0, -1};
    unsigned eax;
    Args a;

    snprintf(path, sizeof path, "%s/cube10.mqo", modelDir);
    text = ReadText(path, &length);
    Expect(text != NULL, "model text read", path);
    a.count = 0; RawCheck(module, "TBX_ResetWorld", &a);
    a.count = 0;
    PutPtr(&a, path);
    PutDouble(&a, 0.0); PutDouble(&a, 20.0); PutDouble(&a, 0.0);
    PutDouble(&a, 0.0); PutDouble(&a, 0.0); PutDouble(&a, 0.0);
    PutPtr(&a, &first); PutPtr(&a, &count);
    eax = RawCheck(module, "TBX_AddRigitObjectEx", &a);  /* four times: ids 0 to 3 */
    Expect(eax == TBX_OK && first == 3 && count == 1, "TBX_AddRigitObjectEx ids", NULL);
    a.count = 0;
    PutPtr(&a, kCubePoints); PutWord(&a, 8); PutPtr(&a, kCubeTriangles); PutWord(&a, 12);
    PutDouble(&a, 0.0); PutDouble(&a, 60.0); PutDouble(&a, 0.0);
    PutDouble(&a, 0.0); PutDouble(&a, 30.0); PutDouble(&a, 0.0);
    PutPtr(&a, &first);
    eax = RawCheck(module, "TBX_AddRigitMesh", &a);  /* ids 4 to 7 */
    Expect(eax == TBX_OK && first == 7, "TBX_AddRigitMesh id", NULL);
    a.count = 0;
    PutPtr(&a, text); PutWord(&a, (unsigned)length);
    PutDouble(&a, 0.0); PutDouble(&a, 90.0); PutDouble(&a, 0.0);
    PutDouble(&a, 0.0); PutDouble(&a, 0.0); PutDouble(&a, 0.0);
    PutPtr(&a, &first); PutPtr(&a, &count); PutPtr(&a, NULL); PutWord(&a, 0);
    eax = RawCheck(module, "TBX_AddRigitObjectText", &a);  /* ids 8 to 11 */
    Expect(eax == TBX_OK && first == 11 && count == 1, "TBX_AddRigitObjectText ids", NULL);
    a.count = 0; eax = RawCheck(module, "TBX_GetLastError", &a);
    Expect(eax != 0 && *(const char*)(size_t)eax == '\0', "no error after clean adds", NULL);
    a.count = 0; eax = RawCheck(module, "TBX_GetLastWarnings", &a);
    Expect(eax != 0 && *(const char*)(size_t)eax == '\0', "no warning after clean adds", NULL);
    a.count = 0; PutPtr(&a, ids); PutWord(&a, 16);
    eax = RawCheck(module, "TBX_GetRigitIds", &a);
    Expect(eax == 12 && ids[0] == 0 && ids[11] == 11, "TBX_GetRigitIds in list order", NULL);
    a.count = 0; PutWord(&a, 1); PutPtr(&a, m); RawCheck(module, "TBX_GetRigitTransform", &a);
    Expect(m[0] > 0.999f && m[5] > 0.999f && m[10] > 0.999f && m[15] == 1.0f,
           "TBX_GetRigitTransform of an unturned body", NULL);
    a.count = 0; PutWord(&a, 1); PutPtr(&a, p); PutPtr(&a, q);
    RawCheck(module, "TBX_GetRigitPose", &a);
    Expect(p[1] == m[13] && p[1] > 10.0 && q[3] > 0.999, "TBX_GetRigitPose", NULL);
    a.count = 0; PutWord(&a, 1); RawCheck(module, "TBX_WakeRigit", &a);
    a.count = 0; PutWord(&a, 2); PutPtr(&a, place); PutPtr(&a, angles);
    eax = RawCheck(module, "TBX_SetRigitPose", &a);
    Expect(eax == TBX_OK, "TBX_SetRigitPose", NULL);
    a.count = 0; PutWord(&a, 2); PutPtr(&a, v); RawCheck(module, "TBX_GetRigitVelocity", &a);
    Expect(v[0] == 0 && v[1] == 0 && v[2] == 0, "a placed body is at rest", NULL);
    a.count = 0;
    PutWord(&a, TBX_JOINT_ROD); PutWord(&a, 1); PutPtr(&a, anchorA); PutWord(&a, 2);
    PutPtr(&a, anchorB); PutDouble(&a, -1.0); PutDouble(&a, 1.0); PutWord(&a, 0);
    eax = RawCheck(module, "TBX_AddJoint", &a);  /* joints 0 to 3 */
    Expect(eax == 3, "TBX_AddJoint index", NULL);
    a.count = 0; eax = RawCheck(module, "TBX_GetJointNum", &a);
    Expect(eax == 4, "TBX_GetJointNum", NULL);
    a.count = 0; PutWord(&a, 2); eax = RawCheck(module, "TBX_RemoveJointsOf", &a);
    Expect(eax == 0, "TBX_RemoveJointsOf (the first call took all four)", NULL);
    a.count = 0;
    PutPtr(&a, origin); PutPtr(&a, down); PutDouble(&a, 500.0); PutWord(&a, 0);
    PutPtr(&a, &id); PutPtr(&a, &dist); PutPtr(&a, p);
    eax = RawCheck(module, "TBX_RayCast", &a);
    Expect(eax == 1 && id >= 0 && dist > 0, "TBX_RayCast hits a cube", NULL);
    a.count = 0; eax = RawCheck(module, "TBX_GetGravitySwitch", &a);
    Expect(eax == 1, "TBX_GetGravitySwitch", NULL);
    a.count = 0; PutWord(&a, 0); eax = RawCheck(module, "TBX_GetRigitFlag", &a);
    Expect(eax == 11, "TBX_GetRigitFlag", NULL);
    a.count = 0; PutWord(&a, 0); PutPtr(&a, &mass); PutPtr(&a, &friction);
    RawCheck(module, "TBX_GetRigitMass", &a);
    Expect(mass == 1.0, "TBX_GetRigitMass", NULL);
    a.count = 0; eax = RawCheck(module, "TBX_GetRigitPlayer", &a);
    Expect(eax == 0xffffffffu, "TBX_GetRigitPlayer: none", NULL);
    a.count = 0; RawCheck(module, "TBX_ResetWorld", &a);
}
#endif

__attribute__((noinline, optimize("O0"))) static void CheckTypedExtensionCalls(
    const TbxApi* x, const char* modelDir) {
    char path[MAX_PATH];
    char* text;
    int length = 0, first = -5, count = -5, ids[8], id = -5, result = 0;
    float m[16];
    double p[3], q[4], v[3], mass = 0, friction = 0, dist = 0;
    const double place[3] = {40, 30, 0}, angles[3] = {0, 45, 0};
    const double anchorA[3] = {0, 20, 0}, anchorB[3] = {40, 30, 0};
    const double origin[3] = {0, 20, 100}, down[3] = {0, 0, -1};
    const char* error = NULL;
    snprintf(path, sizeof path, "%s/cube10.mqo", modelDir);
    text = ReadText(path, &length);
    KEEPS_STACK("TBX_ResetWorld", x->ResetWorld());
    KEEPS_STACK("TBX_AddRigitObjectEx",
                result = x->AddRigitObjectEx(path, 0, 20, 0, 0, 0, 0, &first, &count));
    Expect(result == TBX_OK && first == 0 && count == 1, "typed TBX_AddRigitObjectEx", NULL);
    KEEPS_STACK("TBX_AddRigitMesh", result = x->AddRigitMesh(kCubePoints, 8, kCubeTriangles, 12,
                                                             40, 30, 0, 0, 0, 0, &first));
    Expect(result == TBX_OK && first == 1, "typed TBX_AddRigitMesh", NULL);
    KEEPS_STACK("TBX_AddRigitObjectText",
                result = x->AddRigitObjectText(text, length, 0, 60, 0, 0, 0, 0, &first, &count,
                                               NULL, 0));
    Expect(result == TBX_OK && first == 2, "typed TBX_AddRigitObjectText", NULL);
    KEEPS_STACK("TBX_GetLastError", error = x->GetLastError());
    Expect(error != NULL && error[0] == '\0', "typed TBX_GetLastError", NULL);
    KEEPS_STACK("TBX_GetLastWarnings", error = x->GetLastWarnings());
    Expect(error != NULL && error[0] == '\0', "typed TBX_GetLastWarnings", NULL);
    KEEPS_STACK("TBX_GetRigitIds", result = x->GetRigitIds(ids, 8));
    Expect(result == 3, "typed TBX_GetRigitIds", NULL);
    KEEPS_STACK("TBX_GetRigitTransform", x->GetRigitTransform(0, m));
    KEEPS_STACK("TBX_GetRigitPose", x->GetRigitPose(0, p, q));
    KEEPS_STACK("TBX_WakeRigit", x->WakeRigit(0));
    KEEPS_STACK("TBX_SetRigitPose", result = x->SetRigitPose(1, place, angles));
    KEEPS_STACK("TBX_GetRigitVelocity", x->GetRigitVelocity(1, v));
    KEEPS_STACK("TBX_AddJoint",
                result = x->AddJoint(TBX_JOINT_ROPE, 0, anchorA, 1, anchorB, -1, 1, 0));
    Expect(result == 0, "typed TBX_AddJoint", NULL);
    KEEPS_STACK("TBX_GetJointNum", result = x->GetJointNum());
    KEEPS_STACK("TBX_RemoveJointsOf", result = x->RemoveJointsOf(1));
    Expect(result == 1, "typed TBX_RemoveJointsOf", NULL);
    KEEPS_STACK("TBX_RayCast", result = x->RayCast(origin, down, 500, TBX_RAY_SKIP_PLAYER, &id,
                                                   &dist, p));
    KEEPS_STACK("TBX_GetGravitySwitch", result = x->GetGravitySwitch());
    KEEPS_STACK("TBX_GetRigitFlag", result = x->GetRigitFlag(0));
    KEEPS_STACK("TBX_GetRigitMass", x->GetRigitMass(0, &mass, &friction));
    KEEPS_STACK("TBX_GetRigitPlayer", result = x->GetRigitPlayer());
    KEEPS_STACK("TBX_ResetWorld", x->ResetWorld());
}

/* ---- Unload and load again -------------------------------------------- */

static HMODULE LoadTumbrel(const char* dllPath) {
    HMODULE module = LoadLibraryA(dllPath);
    if (!module) {
        char detail[64];
        snprintf(detail, sizeof detail, "error %lu", (unsigned long)GetLastError());
        Fail("LoadLibraryA", detail);
    }
    return module;
}

/* Bodies present at unload are freed by the DLL's detach; a new load
 * starts from an empty world. */
static HMODULE CheckReload(HMODULE module, const char* dllPath, const char* modelDir) {
    TbApi api;
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s/cube10.mqo", modelDir);
    FillApi(module, &api);
    api.AddRigitObject(path, 0, 20, 0, 0, 0, 0);
    api.Oparation();
    Expect(FreeLibrary(module) != 0, "FreeLibrary with bodies present", NULL);
    Expect(GetModuleHandleA("Tumbrel.dll") == NULL, "library unloaded", NULL);
    module = LoadTumbrel(dllPath);
    if (!module) return NULL;
    FillApi(module, &api);
    Expect(api.GetRigitNum() == 0, "fresh world after reload", NULL);
    return module;
}

/* ---- The step's worker threads ----------------------------------------- */

typedef void(TB_CALL* SetThreadCountFn)(int n);
typedef void(TB_CALL* StateHashFn)(unsigned int out[2]);
typedef void(TB_CALL* ResetWorldFn)(void);

#define kPoolSteps 60

/* Six heaps of four turned cubes of side 10, 100 apart, so that each is a
 * group of its own and the step hands the groups to its worker threads;
 * the state hash after every step goes to hashes. After every pauseEvery
 * steps (0: never) a pause of 5 ms, longer than the workers spin: the
 * next step finds them asleep. TBX_ResetWorld ends the workers (and
 * numbers the groups from 0 again, so every run gives the same state),
 * so each run starts them again. */
static void StepHeaps(const TbApi* api, ResetWorldFn reset, StateHashFn hash, const char* cube,
                      int pauseEvery, unsigned int hashes[kPoolSteps][2]) {
    int h, k, s;
    reset();
    for (h = 0; h < 6; ++h)
        for (k = 0; k < 4; ++k)
            api->AddRigitObject(cube, 100.0 * h - 250.0, 8.0 + 13.0 * k, 1.5 * k, 10.0 * k,
                                25.0 * k, 0);
    for (s = 0; s < kPoolSteps; ++s) {
        api->Oparation();
        hash(hashes[s]);
        if (pauseEvery > 0 && s % pauseEvery == pauseEvery - 1) Sleep(5);
    }
}

/* A watchdog thread: if the checks it guards do not end within 60 s, it
 * fails the test instead of letting it hang (a lost wake-up, a worker
 * waiting for a call that never comes, an unload waiting for its
 * threads). */
typedef struct Watchdog {
    HANDLE done, thread;
    const char* what;
} Watchdog;

static DWORD WINAPI WatchdogLoop(LPVOID parameter) {
    const Watchdog* w = (const Watchdog*)parameter;
    if (WaitForSingleObject(w->done, 60000) != WAIT_OBJECT_0) {
        fprintf(stderr, "FAIL: %s: no end within 60 s\n", w->what);
        ExitProcess(1);
    }
    return 0;
}

static void StartWatchdog(Watchdog* w, const char* what) {
    w->what = what;
    w->done = CreateEventA(NULL, TRUE, FALSE, NULL);
    w->thread = w->done ? CreateThread(NULL, 0, WatchdogLoop, w, 0, NULL) : NULL;
}

static void StopWatchdog(Watchdog* w) {
    if (w->done) SetEvent(w->done);
    if (w->thread) {
        WaitForSingleObject(w->thread, INFINITE);
        CloseHandle(w->thread);
    }
    if (w->done) CloseHandle(w->done);
}

/* The worker threads through the exports: the heaps give one thread's
 * bits on more threads with the workers kept awake from step to step,
 * asleep at each step, woken for more threads than there are groups, and
 * started again after a reset; and the library unloads while its
 * workers spin after a step and while they sleep. Returns the library,
 * loaded again. */
static HMODULE CheckWorkerThreads(HMODULE module, const char* dllPath, const char* modelDir) {
    static const struct {
        int threads, pauseEvery;
    } kRuns[] = {{4, 0}, {4, 1}, {8, 0}, {8, 3}, {2, 5}, {3, 1}};
    static unsigned int single[kPoolSteps][2], threaded[kPoolSteps][2];
    char cube[MAX_PATH], detail[64];
    TbApi api;
    SetThreadCountFn setThreads;
    StateHashFn hash;
    ResetWorldFn reset;
    int run, unload;
    Watchdog watchdog;
    snprintf(cube, sizeof cube, "%s/cube10.mqo", modelDir);
    StartWatchdog(&watchdog, "the worker thread checks");
    for (unload = 0; unload < 2; ++unload) {
        FillApi(module, &api);
        setThreads = (SetThreadCountFn)(void*)GetProcAddress(module, "TBX_SetThreadCount");
        hash = (StateHashFn)(void*)GetProcAddress(module, "TBX_StateHash");
        reset = (ResetWorldFn)(void*)GetProcAddress(module, "TBX_ResetWorld");
        if (!setThreads || !hash || !reset) {
            Fail("thread and hash exports", NULL);
            break;
        }
        if (unload == 0) {
            setThreads(1);
            StepHeaps(&api, reset, hash, cube, 0, single);
            for (run = 0; run < (int)(sizeof kRuns / sizeof kRuns[0]); ++run) {
                setThreads(kRuns[run].threads);
                StepHeaps(&api, reset, hash, cube, kRuns[run].pauseEvery, threaded);
                snprintf(detail, sizeof detail, "%d threads, a pause every %d steps",
                         kRuns[run].threads, kRuns[run].pauseEvery);
                Expect(memcmp(single, threaded, sizeof single) == 0,
                       "the heaps on worker threads give one thread's bits", detail);
            }
        } else {
            setThreads(4);
            StepHeaps(&api, reset, hash, cube, 0, threaded);
            Sleep(20); /* the workers sleep again */
        }
        /* Bodies present and, the first time, the workers spinning after
         * the step just before. */
        if (unload == 0) api.Oparation();
        Expect(FreeLibrary(module) != 0 && GetModuleHandleA("Tumbrel.dll") == NULL,
               unload == 0 ? "unload while the workers spin" : "unload while the workers sleep",
               NULL);
        module = LoadTumbrel(dllPath);
        if (!module) break;
    }
    StopWatchdog(&watchdog);
    return module;
}

/* The frame-rate meter on the multimedia timer, in the fresh library: 60
 * calls give 0, the 61st measures the time since the first. The sleep
 * only makes that time non-zero, so the rate is finite. */
static void CheckFrameRateMeter(const TbApi* api) {
    double rate = -1.0;
    int i, zeros = 0;
    for (i = 0; i < 60; ++i) {
        api->GetFps(&rate);
        if (rate == 0.0) zeros += 1;
    }
    Expect(zeros == 60, "the first 60 frame-rate calls give 0", NULL);
    Sleep(30);
    api->GetFps(&rate);
    Expect(rate > 0.0 && rate < 1.0e6, "the 61st call measures a finite rate", NULL);
}

/* ---- Misuse: unreadable paths and NULL pointers ---------------------- */

/* Two cubes stepped, with `middle` added (or not, for NULL) after 10
 * steps; the positions after 30 more steps go to out[12]. */
static void TwoCubesAround(const TbApi* api, const char* cube, const char* middle, double* out) {
    TB_Vec3d p, up;
    int rest, i, id;
    api->Clear();
    api->AddRigitObject(cube, 0, 20, 0, 0, 0, 0);
    api->AddRigitObject(cube, 30, 20, 0, 0, 0, 0);
    for (i = 0; i < 10; ++i) api->Oparation();
    if (middle) api->AddRigitObject(middle, 0, 50, 0, 0, 0, 0);
    Expect(api->GetRigitNum() == 2, "an unreadable model adds no body", middle);
    for (i = 0; i < 30; ++i) api->Oparation();
    for (id = 0; id < 2; ++id) {
        api->GetRigitStat(id, &p, &up, &rest);
        out[6 * id + 0] = p.x;
        out[6 * id + 1] = p.y;
        out[6 * id + 2] = p.z;
        out[6 * id + 3] = up.x;
        out[6 * id + 4] = up.y;
        out[6 * id + 5] = up.z;
    }
}

static void CheckUnreadablePaths(const TbApi* api, const char* modelDir) {
    char cube[MAX_PATH], missing[MAX_PATH], through[MAX_PATH], temp[MAX_PATH];
    char folder[MAX_PATH], locked[MAX_PATH];
    const char* paths[5];
    double clean[12], failed[12];
    HANDLE lock;
    int i, n = 0;
    snprintf(cube, sizeof cube, "%s/cube10.mqo", modelDir);
    snprintf(missing, sizeof missing, "%s/no-such-model.mqo", modelDir);
    snprintf(through, sizeof through, "%s/cube10.mqo/inside.mqo", modelDir);
    if (!GetTempPathA(sizeof temp, temp)) strcpy(temp, ".\\");
    snprintf(folder, sizeof folder, "%stumbrel_host_folder.mqo", temp);
    snprintf(locked, sizeof locked, "%stumbrel_host_locked.mqo", temp);
    CreateDirectoryA(folder, NULL);
    /* Held open with no sharing: the library's open fails as it would
     * while another program writes the file. */
    lock = CreateFileA(locked, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    Expect(lock != INVALID_HANDLE_VALUE, "lock a model file", locked);
    if (lock != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        const char text[] = "Object \"a\" {\n";
        WriteFile(lock, text, (DWORD)strlen(text), &written, NULL);
    }
    paths[n++] = modelDir;
    paths[n++] = folder;
    paths[n++] = through;
    if (lock != INVALID_HANDLE_VALUE) paths[n++] = locked;

    TwoCubesAround(api, cube, missing, clean);
    for (i = 0; i < n; ++i) {
        TwoCubesAround(api, cube, paths[i], failed);
        Expect(memcmp(clean, failed, sizeof clean) == 0,
               "an unreadable model leaves the world as a missing one", paths[i]);
        api->AddRigitObject(cube, 0, 60, 0, 0, 0, 0);
        Expect(api->GetRigitTnum(2) == 12, "the next add gets the next id", paths[i]);
    }
    if (lock != INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
        DeleteFileA(locked);
    }
    RemoveDirectoryA(folder);
    api->Clear();
}

static void CheckNullPointers(const TbApi* api, const char* modelDir) {
    char cube[MAX_PATH];
    TB_Vec3d pos, up, part, origin;
    double with[12], without[12], distance = 7;
    int rest, partRest = 7, held = 7, i;
    snprintf(cube, sizeof cube, "%s/cube10.mqo", modelDir);

    /* In-arguments: nothing happens. */
    TwoCubesAround(api, cube, NULL, without);
    api->Clear();
    api->AddRigitObject(cube, 0, 20, 0, 0, 0, 0);
    api->AddRigitObject(cube, 30, 20, 0, 0, 0, 0);
    for (i = 0; i < 40; ++i) {
        api->GetRigitStat(0, NULL, NULL, NULL);
        api->SetRigitAddSpd(0, NULL);
        api->GetRigitHand(NULL, NULL);
        api->SetRigitHand(NULL, 0, 0, 0, 0, 1, 1, 0);
        Expect(api->CheckBsphere(NULL, 1000.0) == 0, "TB_CheckBsphere(NULL) gives 0", NULL);
        api->GetFps(NULL);
        Expect(api->CheckCulling(0, NULL, 90, 0) == 0, "TB_CheckCulling(id, NULL) gives 0", NULL);
        api->AddRigitObject(NULL, 0, 30, 0, 0, 0, 0);
        if (i == 9) Expect(api->GetRigitNum() == 2, "TB_AddRigitObject(NULL) adds nothing", NULL);
        api->Oparation();
    }
    for (i = 0; i < 2; ++i) {
        api->GetRigitStat(i, &pos, &up, &rest);
        with[6 * i + 0] = pos.x;
        with[6 * i + 1] = pos.y;
        with[6 * i + 2] = pos.z;
        with[6 * i + 3] = up.x;
        with[6 * i + 4] = up.y;
        with[6 * i + 5] = up.z;
    }
    Expect(memcmp(with, without, sizeof with) == 0, "NULL pointers change nothing", NULL);

    /* Out-arguments: a NULL one is skipped, the others are written. */
    api->Clear();
    api->AddRigitObject(cube, 0, 20, 0, 0, 0, 0);
    origin.x = 60;
    origin.y = 20;
    origin.z = 0;
    api->SetRigitHand(&origin, 0, 0, 0, 0, 0, 1, 0);
    api->Oparation();
    api->SetRigitHand(&origin, 0, 0, 0, 0, 1, 1, 0);
    api->Oparation();
    api->GetRigitStat(0, &pos, &up, &rest);
    api->GetRigitStat(0, &part, NULL, NULL);
    Expect(memcmp(&part, &pos, sizeof pos) == 0, "TB_GetRigitStat position alone", NULL);
    api->GetRigitStat(0, NULL, &part, NULL);
    Expect(memcmp(&part, &up, sizeof up) == 0, "TB_GetRigitStat up axis alone", NULL);
    api->GetRigitStat(0, NULL, NULL, &partRest);
    Expect(partRest == rest, "TB_GetRigitStat rest counter alone", NULL);
    api->GetRigitHand(&held, NULL);
    Expect(held == 0, "TB_GetRigitHand id alone", NULL);
    api->GetRigitHand(NULL, &distance);
    Expect(distance > 40.0 && distance < 60.0, "TB_GetRigitHand distance alone", NULL);
    origin.y = 500;
    api->SetRigitHand(&origin, 0, 0, 0, 0, 0, 1, 0);
    api->Oparation();
    api->Clear();
}

int main(int argc, char** argv) {
    HMODULE module;
    TbApi api;
    TbxApi tbx;
    int lines;
    int threads = 1;
    int exchange;
    /* --threads N: the scenes run with the step on N threads (through
     * TBX_SetThreadCount); the hashes must not change. */
    if (argc >= 3 && strcmp(argv[1], "--threads") == 0) {
        threads = atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    exchange = argc >= 5 && argc <= 6 && strcmp(argv[3], "--state") == 0;
    if (argc < 3 || (argc > 5 && !exchange)) {
        fprintf(stderr,
                "usage: %s [--threads N] TUMBREL_DLL MODEL_DIR [SCENE [verbose]]\n"
                "       %s [--threads N] TUMBREL_DLL MODEL_DIR --state WRITE_FILE [READ_FILE]\n",
                argv[0], argv[0]);
        return 2;
    }
    /* Byte for byte the native program's output: no CR before LF. */
    _setmode(_fileno(stdout), _O_BINARY);
    module = LoadTumbrel(argv[1]);
    if (!module) return 1;
    CheckExportDirectory(module);
    CheckResolution(module);
#ifndef _WIN64
    CheckRawCalls(module, argv[2]);
#endif
    if (!FillApi(module, &api)) {
        fprintf(stderr, "host_test: exports missing, %d check(s) failed\n", failures + 1);
        return 1;
    }
    CheckTypedCalls(&api, argv[2]);
#ifndef _WIN64
    CheckRawExtensionCalls(module, argv[2]);
#endif
    if (!FillExtensions(module, &tbx)) {
        fprintf(stderr, "host_test: extensions missing, %d check(s) failed\n", failures + 1);
        return 1;
    }
    CheckTypedExtensionCalls(&tbx, argv[2]);
    module = CheckReload(module, argv[1], argv[2]);
    if (!module) return 1;

    FillApi(module, &api);
    CheckFrameRateMeter(&api);
    CheckUnreadablePaths(&api, argv[2]);
    CheckNullPointers(&api, argv[2]);
    module = CheckWorkerThreads(module, argv[1], argv[2]);
    if (!module) return 1;
    FillApi(module, &api);
    if (threads != 1) {
        typedef void(TB_CALL * SetThreadCount)(int n);
        typedef int(TB_CALL * GetThreadCount)(void);
        SetThreadCount set = (SetThreadCount)(void*)GetProcAddress(module, "TBX_SetThreadCount");
        GetThreadCount get = (GetThreadCount)(void*)GetProcAddress(module, "TBX_GetThreadCount");
        Expect(set != NULL && get != NULL, "thread count exports", NULL);
        if (set && get) {
            set(threads);
            Expect(get() == threads, "thread count set", NULL);
        }
    }
    if (exchange) {
        /* A state file for the native build and one from it, in a freshly
         * loaded library: the world, its group counter included, as the
         * native program has it when it starts. */
        TbStateApi state;
        Expect(FreeLibrary(module) != 0, "FreeLibrary before the state exchange", NULL);
        module = LoadTumbrel(argv[1]);
        if (!module) return 1;
        FillApi(module, &api);
        state.SaveState = (void*)GetProcAddress(module, "TBX_SaveState");
        state.LoadState = (void*)GetProcAddress(module, "TBX_LoadState");
        state.StateHash = (void*)GetProcAddress(module, "TBX_StateHash");
        if (!state.SaveState || !state.LoadState || !state.StateHash) {
            Fail("state exports", NULL);
        } else {
            failures += ExchangeStates(&api, &state, argv[2], argv[4], argc == 6 ? argv[5] : NULL,
                                       stdout);
        }
        lines = 1;
    } else {
        lines = RunScenes(&api, argv[2], argc >= 4 ? argv[3] : NULL, argc == 5, stdout);
    }
    Expect(lines > 0, "scenes ran", NULL);
    Expect(FreeLibrary(module) != 0, "final FreeLibrary", NULL);

    if (failures) {
        fprintf(stderr, "host_test: %d check(s) failed\n", failures);
        return 1;
    }
    fprintf(stderr, "host_test: all checks passed (%d scene lines)\n", lines);
    return 0;
}
