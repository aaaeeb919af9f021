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
EXTENSION_SIGNATURES = {
    # ---- Threads (ordinals 240-244)
    "TBX_SetThreadCount": (_void, [_int]),
    "TBX_GetThreadCount": (_int, []),
}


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
