"""The C functions of tumbrel.h (and, as they land, tumbrel_ext.h) through
ctypes, one to one: ``lib.TB_Oparation()`` and so on, with their argument
and result types declared.

The library is looked for, in this order:

1. the file named by the environment variable ``TUMBREL_LIBRARY``;
2. next to this package (a copy of libtumbrel.so / Tumbrel.dll placed in
   the ``tumbrel`` folder);
3. in the build tree of a source checkout (``build/*/`` above
   ``bindings/python``), the normal Release build first;
4. on the system's library path (``ctypes.util.find_library``).

On 32-bit Windows the functions are stdcall, so the DLL is loaded with
``ctypes.WinDLL``; everywhere else with ``ctypes.CDLL`` (the platform's one
C convention).
"""

import ctypes
import ctypes.util
import os
import sys
from pathlib import Path

__all__ = ["Vec3d", "DrawVertex", "load", "library_path"]


class Vec3d(ctypes.Structure):
    """TB_Vec3d: three doubles, 24 bytes."""

    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("z", ctypes.c_double)]

    def __iter__(self):
        return iter((self.x, self.y, self.z))

    def __repr__(self):
        return "Vec3d(%r, %r, %r)" % (self.x, self.y, self.z)


class DrawVertex(ctypes.Structure):
    """TB_DrawVertex: one vertex of the drawing buffer, 48 bytes."""

    _fields_ = [
        ("x", ctypes.c_float), ("y", ctypes.c_float), ("z", ctypes.c_float),
        ("nx", ctypes.c_float), ("ny", ctypes.c_float), ("nz", ctypes.c_float),
        ("diffuse", ctypes.c_ubyte * 4), ("specular", ctypes.c_ubyte * 4),
        ("u", ctypes.c_float), ("v", ctypes.c_float),
        ("second_u", ctypes.c_float), ("second_v", ctypes.c_float),
    ]


assert ctypes.sizeof(Vec3d) == 24 and ctypes.sizeof(DrawVertex) == 48

_int, _double, _void = ctypes.c_int, ctypes.c_double, None
_pvec = ctypes.POINTER(Vec3d)
_pint = ctypes.POINTER(ctypes.c_int)
_pdouble = ctypes.POINTER(ctypes.c_double)

# name: (result type, argument types), in the header's order.
SIGNATURES = {
    # ---- tumbrel.h: the twenty functions
    "TB_GetFps": (_void, [_pdouble]),
    "TB_RigitEnd": (_void, []),
    "TB_AddRigitObject": (_void, [ctypes.c_char_p] + [_double] * 6),
    "TB_Clear": (_void, []),
    "TB_Delete": (_void, []),
    "TB_Oparation": (_void, []),
    "TB_CheckCulling": (_int, [_int, _pvec, _double, _double]),
    "TB_CheckBsphere": (_int, [_pvec, _double]),
    "TB_GetRigitNum": (_int, []),
    "TB_GetRigitPoly": (ctypes.POINTER(DrawVertex), [_int]),
    "TB_GetRigitTnum": (_int, [_int]),
    "TB_GetRigitStat": (_void, [_int, _pvec, _pvec, _pint]),
    "TB_GetRigitHand": (_void, [_pint, _pdouble]),
    "TB_SetRigitHand": (_void, [_pvec] + [_double] * 4 + [_int] * 3),
    "TB_SetGravitySwitch": (_void, []),
    "TB_SetRigit_m_and_f": (_void, [_int, _double, _double]),
    "TB_SetRigitPlayer": (_void, [_int]),
    "TB_SetRigitFlag": (_void, [_int, _int]),
    "TB_SetRigitGraDam": (_void, [_int, _double, _double]),
    "TB_SetRigitAddSpd": (_void, [_int, _pvec]),
}

# ---- tumbrel_ext.h: the TBX_ functions, one block per section of the
# header, declared in the same table. A library built before a function
# existed simply lacks it: load() leaves such names out and the World
# methods that need them raise NotImplementedError.
_pfloat = ctypes.POINTER(ctypes.c_float)
_void_p, _text = ctypes.c_void_p, ctypes.c_char_p

EXTENSION_SIGNATURES = {
    # ---- Bodies, ids, joints, ray casts, errors, settings (ordinals 200-229)
    # double[3] arguments take a Vec3d (the same three doubles).
    "TBX_GetRigitTransform": (_void, [_int, _pfloat]),
    "TBX_GetRigitPose": (_void, [_int, _pvec, _pdouble]),
    "TBX_AddRigitMesh": (_int, [_pfloat, _int, _pint, _int] + [_double] * 6 + [_pint]),
    "TBX_AddRigitObjectText": (_int, [_text, _int] + [_double] * 6 + [_pint, _pint, _void_p, _int]),
    "TBX_AddRigitObjectEx": (_int, [_text] + [_double] * 6 + [_pint, _pint]),
    "TBX_WakeRigit": (_void, [_int]),
    "TBX_SetRigitPose": (_int, [_int, _pvec, _pvec]),
    "TBX_GetRigitVelocity": (_void, [_int, _pvec]),
    "TBX_AddJoint": (_int, [_int, _int, _pvec, _int, _pvec, _double, _double, _int]),
    "TBX_RemoveJointsOf": (_int, [_int]),
    "TBX_GetJointNum": (_int, []),
    "TBX_RayCast": (_int, [_pvec, _pvec, _double, _int, _pint, _pdouble, _pvec]),
    "TBX_GetLastError": (_text, []),
    "TBX_GetLastWarnings": (_text, []),
    "TBX_GetGravitySwitch": (_int, []),
    "TBX_GetRigitFlag": (_int, [_int]),
    "TBX_GetRigitMass": (_void, [_int, _pdouble, _pdouble]),
    "TBX_GetRigitIds": (_int, [_pint, _int]),
    "TBX_GetRigitPlayer": (_int, []),
    "TBX_ResetWorld": (_void, []),
    # ---- World state: save, load, hash (ordinals 230-239)
    "TBX_SaveState": (_int, [_void_p, _int]),
    "TBX_LoadState": (_int, [_void_p, _int]),
    "TBX_StateHash": (_void, [ctypes.POINTER(ctypes.c_uint)]),
    # ---- Threads (ordinals 240-244)
    "TBX_SetThreadCount": (_void, [_int]),
    "TBX_GetThreadCount": (_int, []),
    # ---- Model conversion (ordinals 245-249)
    "TBX_ConvertModelText": (_int, [_text, _int, _void_p, _int]),
    "TBX_ConvertModelTextWith": (_int, [_text, _int, _int, _void_p, _int]),
    "TBX_ConvertModelReport": (_int, [_void_p, _int]),
}

# Status codes of tumbrel_ext.h.
TBX_OK = 0
TBX_ERROR_ARGUMENT = -1
TBX_ERROR_UNKNOWN_ID = -10
TBX_ERROR_REJECTED = -11
TBX_ERROR_NO_MODEL = -12
TBX_ERROR_STATE_TRUNCATED = -30
TBX_ERROR_STATE_MAGIC = -31
TBX_ERROR_STATE_VERSION = -32
TBX_ERROR_STATE_SIZE = -33
TBX_ERROR_STATE_CHECKSUM = -34
TBX_ERROR_STATE_LAYOUT = -35
TBX_ERROR_STATE_VALUE = -36
TBX_ERROR_STATE_MEMORY = -37
TBX_ERROR_CONVERT_NO_OBJECT = -245
TBX_ERROR_CONVERT_TOO_LARGE = -246
TBX_ERROR_CONVERT_FAILED = -247
TBX_CONVERT_KEEP_FACES = 1


def _file_names():
    if sys.platform == "win32":
        return ["Tumbrel.dll", "tumbrel.dll"]
    if sys.platform == "darwin":
        return ["libtumbrel.dylib"]
    return ["libtumbrel.so", "libtumbrel.so.0"]


def _candidates():
    env = os.environ.get("TUMBREL_LIBRARY")
    if env:
        yield Path(env)
        return
    here = Path(__file__).resolve().parent
    for name in _file_names():
        yield here / name
    # A source checkout: bindings/python/tumbrel -> the repository root.
    root = here.parent.parent.parent
    builds = root / "build"
    if builds.is_dir():
        preferred = ["default", "release", "clang", "debug"]
        others = sorted(p.name for p in builds.iterdir() if p.is_dir() and p.name not in preferred)
        for folder in preferred + others:
            # A sanitizer build cannot be loaded into a plain interpreter.
            if folder in ("asan", "fuzz"):
                continue
            for name in _file_names():
                yield builds / folder / name
    found = ctypes.util.find_library("tumbrel")
    if found:
        yield Path(found)


def library_path():
    """The path the library is loaded from (or None when none is found).
    TUMBREL_LIBRARY is taken as given; find_library may give a bare name,
    which the system's loader resolves."""
    for candidate in _candidates():
        if candidate.is_file() or not candidate.is_absolute() or os.environ.get("TUMBREL_LIBRARY"):
            return candidate
    return None


_loaded = None


def load():
    """The loaded library with every function's types declared. Raises
    OSError with the places searched when there is none."""
    global _loaded
    if _loaded is not None:
        return _loaded
    path = library_path()
    if path is None:
        searched = ", ".join(str(c) for c in _candidates()) or "(nothing)"
        raise OSError("cannot find the Tumbrel library; set TUMBREL_LIBRARY to its file. Searched: "
                      + searched)
    loader = ctypes.WinDLL if (sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4) \
        else ctypes.CDLL
    lib = loader(str(path))
    for name, (result, arguments) in SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    for name, (result, arguments) in EXTENSION_SIGNATURES.items():
        function = getattr(lib, name, None)
        if function is not None:
            function.restype = result
            function.argtypes = arguments
    lib.tumbrel_path = path
    _loaded = lib
    return lib


def has(name):
    """True when the loaded library exports the function name."""
    if name in SIGNATURES:
        return True
    return name in EXTENSION_SIGNATURES and hasattr(load(), name)
