"""Tumbrel for Python: the world of the Tumbrel physics library, its bodies
and the picking hand, over the library's C functions through ctypes (no
compiled extension).

    import tumbrel
    with tumbrel.World() as world:
        (cube,) = world.add("samples/models/cube10.mqo", (0, 60, 0))
        world.step(600)
        print(cube.position, cube.asleep)
        vertices = cube.triangles()          # ctypes array of DrawVertex

The plain C calls are there too: ``tumbrel.native()`` is the loaded
library (``native().TB_Oparation()``).
"""

import ctypes
import os
import weakref
from collections import namedtuple
from enum import IntEnum, IntFlag

from . import _native
from ._native import DrawVertex, Vec3d, library_path

__all__ = ["World", "Body", "Vec3", "DrawVertex", "HandMode", "BodyFlags", "TumbrelError",
           "native", "library_path", "VERTEX_DTYPE"]

Vec3 = namedtuple("Vec3", "x y z")

# A body whose rest counter is above this sleeps.
ASLEEP_AFTER = 30


def native():
    """The loaded library, every function's types declared."""
    return _native.load()


class TumbrelError(Exception):
    """A call of the library reported a failure."""


class HandMode(IntEnum):
    RELEASE = 0  # let go; a release step also sets the hand's reach
    PICK = 1     # pick the body along the ray, in every step of this mode
    HOLD = 2     # keep carrying the picked point


class BodyFlags(IntFlag):
    NONE = 0
    TOUCH_OWN_GROUP = 1
    TOUCH_IMMOVABLE = 2
    MARKED_FOR_DELETE = 4  # World.delete_marked() removes the body
    CARRIED_WHOLE = 8      # the hand carries the whole body, else drags the picked point


DEFAULT_FLAGS = BodyFlags.TOUCH_OWN_GROUP | BodyFlags.TOUCH_IMMOVABLE | BodyFlags.CARRIED_WHOLE

try:
    import numpy as _numpy
    # The same record as DrawVertex, for numpy.
    VERTEX_DTYPE = _numpy.dtype([
        ("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("nx", "<f4"), ("ny", "<f4"), ("nz", "<f4"),
        ("diffuse", "u1", (4,)), ("specular", "u1", (4,)), ("u", "<f4"), ("v", "<f4"),
        ("second_u", "<f4"), ("second_v", "<f4")])
except ImportError:
    _numpy = None
    VERTEX_DTYPE = None


def _vec(value):
    x, y, z = value
    return Vec3d(float(x), float(y), float(z))


class Body:
    """One body. A body the world has removed acts as an unknown id does in
    the C functions (zeros out, settings ignored) and never reaches a later
    body that is given the same id."""

    def __init__(self, world, body_id, flags):
        self._world = world
        self.id = body_id
        self._flags = flags
        self._alive = True

    def __repr__(self):
        return "<tumbrel.Body %d%s>" % (self.id, "" if self._alive else " (removed)")

    @property
    def alive(self):
        return self._alive

    def state(self):
        """(position, up, rest counter) in one call."""
        position, up, rest = Vec3d(), Vec3d(), ctypes.c_int(0)
        if self._alive:
            self._world._lib.TB_GetRigitStat(self.id, position, up, rest)
        return Vec3(*position), Vec3(*up), rest.value

    @property
    def position(self):
        return self.state()[0]

    @property
    def up(self):
        return self.state()[1]

    @property
    def rest(self):
        """Steps the body has stayed still."""
        return self.state()[2]

    @property
    def asleep(self):
        return self.rest > ASLEEP_AFTER

    @property
    def triangle_count(self):
        return self._world._lib.TB_GetRigitTnum(self.id) if self._alive else 0

    def triangles(self):
        """The triangles for drawing, three vertices each: a ctypes array of
        DrawVertex (a copy; ``memoryview()`` of it gives the raw records)."""
        count = 3 * self.triangle_count
        if count <= 0:
            return (DrawVertex * 0)()
        buffer = self._world._lib.TB_GetRigitPoly(self.id)
        if not buffer:
            return (DrawVertex * 0)()
        return (DrawVertex * count).from_buffer_copy(
            ctypes.string_at(buffer, count * ctypes.sizeof(DrawVertex)))

    def triangles_numpy(self):
        """The same vertices as a numpy structured array (VERTEX_DTYPE).
        Needs numpy."""
        if _numpy is None:
            raise ImportError("triangles_numpy needs numpy; triangles() needs nothing")
        return _numpy.frombuffer(self.triangles(), dtype=VERTEX_DTYPE).copy()

    @property
    def flags(self):
        """The flag byte as last set through this object (bodies start with
        DEFAULT_FLAGS, 11)."""
        return self._flags

    @flags.setter
    def flags(self, value):
        if self._alive:
            self._flags = BodyFlags(int(value) & 0xFF)
            self._world._lib.TB_SetRigitFlag(self.id, int(value))

    def set_mass(self, mass, friction):
        """Mass (above 99: immovable) and friction."""
        if self._alive:
            self._world._lib.TB_SetRigit_m_and_f(self.id, float(mass), float(friction))

    def set_gravity(self, gravity, damping):
        """Per-step gravity and damping of this body."""
        if self._alive:
            self._world._lib.TB_SetRigitGraDam(self.id, float(gravity), float(damping))

    def add_velocity(self, delta):
        """Adds a velocity change (units per step)."""
        if self._alive:
            self._world._lib.TB_SetRigitAddSpd(self.id, _vec(delta))

    def make_player(self):
        """The player keeps its orientation and is never picked."""
        if self._alive:
            self._world._lib.TB_SetRigitPlayer(self.id)

    def outside_view(self, camera, yaw, pitch):
        """True when the body lies wholly outside the view from camera
        along yaw and pitch (degrees)."""
        if not self._alive:
            return False
        return self._world._lib.TB_CheckCulling(self.id, _vec(camera), float(yaw), float(pitch)) != 0


class World:
    """The library's one world. Opening a World empties it; so does closing
    it (``close()`` or the end of a ``with`` block). One is open at a
    time."""

    _open = None  # weak reference to the open World

    def __init__(self):
        other = World._open() if World._open else None
        if other is not None and not other._closed:
            raise RuntimeError("the library holds one world: close the open World first")
        self._lib = _native.load()
        self._bodies = []
        self._closed = False
        self._lib.TB_Clear()
        World._open = weakref.ref(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if not self._closed:
            self.clear()
            self._closed = True

    def _check_open(self):
        if self._closed:
            raise RuntimeError("this World is closed")

    @property
    def bodies(self):
        """The live bodies, in id order."""
        return list(self._bodies)

    def __len__(self):
        """The library's count of bodies."""
        return self._lib.TB_GetRigitNum()

    def body(self, body_id):
        """The live body with this id, or None."""
        for b in self._bodies:
            if b.id == body_id:
                return b
        return None

    @property
    def fps(self):
        """Frames per second, measured every 60 steps."""
        out = ctypes.c_double(0)
        self._lib.TB_GetFps(out)
        return out.value

    def _extension(self, name):
        if not _native.has(name):
            raise NotImplementedError("%s: the loaded library (%s) is older than this function"
                                      % (name, self._lib.tumbrel_path))
        return getattr(self._lib, name)

    @property
    def thread_count(self):
        """Threads for step(): 1 (the default) steps on this thread alone,
        0 takes the machine's hardware threads, others are clamped to
        1..64. Every count gives the same results."""
        return self._extension("TBX_GetThreadCount")()

    @thread_count.setter
    def thread_count(self, n):
        self._extension("TBX_SetThreadCount")(int(n))

    def add(self, path, position=(0, 0, 0), angles=(0, 0, 0)):
        """Adds every object of a model file (and its .joy joints) as one
        group at position, turned by angles (degrees); returns the new
        bodies. Raises TumbrelError when the library made no body."""
        self._check_open()
        before = self._lib.TB_GetRigitNum()
        first = self._bodies[-1].id + 1 if self._bodies else 0
        x, y, z = position
        ax, ay, az = angles
        self._lib.TB_AddRigitObject(os.fsencode(path), float(x), float(y), float(z), float(ax),
                                    float(ay), float(az))
        added = self._lib.TB_GetRigitNum() - before
        if added <= 0:
            raise TumbrelError("the library made no body from %s (missing or malformed model file)"
                               % os.fsdecode(path))
        made = [Body(self, first + k, DEFAULT_FLAGS) for k in range(added)]
        self._bodies.extend(made)
        return made

    def step(self, count=1):
        """Advances the world by count steps."""
        self._check_open()
        for _ in range(count):
            self._lib.TB_Oparation()

    def clear(self):
        """Removes every body and joint."""
        self._lib.TB_Clear()
        for b in self._bodies:
            b._alive = False
        self._bodies = []

    def delete_marked(self):
        """Removes the bodies flagged MARKED_FOR_DELETE."""
        self._check_open()
        self._lib.TB_Delete()
        kept = []
        for b in self._bodies:
            if b._flags & BodyFlags.MARKED_FOR_DELETE:
                b._alive = False
            else:
                kept.append(b)
        self._bodies = kept

    def toggle_gravity(self):
        """Wakes every body and turns gravity off or on again (when there
        is a body)."""
        self._check_open()
        self._lib.TB_SetGravitySwitch()

    def sphere_touches(self, centre, radius):
        """True when the sphere touches a movable body that is not the
        player."""
        return self._lib.TB_CheckBsphere(_vec(centre), float(radius)) != 0

    def set_hand(self, origin, yaw, pitch, mode=HandMode.RELEASE, turn=0.0, tilt=0.0,
                 sign_keep=True, view_turn=False):
        """The hand: the ray from origin along yaw and pitch (degrees, as
        the camera's), the turn and tilt given to a carried body per step,
        the mode and the two switches."""
        self._check_open()
        self._lib.TB_SetRigitHand(_vec(origin), float(yaw), float(pitch), float(turn), float(tilt),
                                  int(mode), int(sign_keep), int(view_turn))

    def hand(self):
        """(held body or None, its distance along the ray)."""
        held, distance = ctypes.c_int(-1), ctypes.c_double(0)
        self._lib.TB_GetRigitHand(held, distance)
        return self.body(held.value), distance.value
