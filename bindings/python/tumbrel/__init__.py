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

__all__ = ["World", "Body", "Vec3", "DrawVertex", "HandMode", "BodyFlags", "JointKind", "RayMask",
           "RayHit", "TumbrelError", "native", "library_path", "has", "convert_model",
           "conversion_report", "VERTEX_DTYPE"]

Vec3 = namedtuple("Vec3", "x y z")

# A body whose rest counter is above this sleeps.
ASLEEP_AFTER = 30


def native():
    """The loaded library, every function's types declared."""
    return _native.load()


class TumbrelError(Exception):
    """A call of the library reported a failure; status is the TBX_ERROR_
    code (0 where the call has none)."""

    def __init__(self, message, status=0):
        super().__init__(message)
        self.status = status


def _check(status, what, detail=""):
    """Raises for a negative status: ValueError for TBX_ERROR_ARGUMENT,
    else TumbrelError with the library's text."""
    if status >= 0:
        return status
    if status == _native.TBX_ERROR_ARGUMENT:
        raise ValueError("%s: the library refused an argument (TBX_ERROR_ARGUMENT)" % what)
    message = "%s failed (status %d)" % (what, status)
    if detail:
        message += ": " + detail.rstrip("\n")
    raise TumbrelError(message, status)


def has(name):
    """True when the loaded library exports the C function name (an older
    library lacks the newer TBX_ functions)."""
    return _native.has(name)


def _need(name):
    if not _native.has(name):
        raise NotImplementedError("%s: the loaded library (%s) is older than this function"
                                  % (name, _native.load().tumbrel_path))
    return getattr(_native.load(), name)


def convert_model(text, keep_faces=False):
    """A model file as modellers' tools save it (bytes), converted into the
    layout the library reads (bytes). Raises TumbrelError when no object
    can be made."""
    convert = _need("TBX_ConvertModelTextWith")
    text = text.encode() if isinstance(text, str) else bytes(text)
    options = _native.TBX_CONVERT_KEEP_FACES if keep_faces else 0
    size = _check(convert(text, len(text), options, None, 0), "converting a model")
    out = ctypes.create_string_buffer(size)
    _check(convert(text, len(text), options, out, size), "converting a model")
    return out.raw[:size]


def conversion_report():
    """What the last conversion changed, one line per object."""
    report = _need("TBX_ConvertModelReport")
    size = report(None, 0)
    if size <= 1:
        return ""
    out = ctypes.create_string_buffer(size)
    report(out, size)
    return out.value.decode("utf-8", "replace")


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


class JointKind(IntEnum):
    ROD = 0   # pulls and pushes
    ROPE = 1  # pulls only when stretched


class RayMask(IntFlag):
    NONE = 0
    SKIP_IMMOVABLE = 1
    SKIP_PLAYER = 2
    SKIP_ASLEEP = 4


RayHit = namedtuple("RayHit", "body distance point")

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
    def _live_id(self):
        # An id no body has once this one is removed.
        return self.id if self._alive else -2 ** 31

    @property
    def flags(self):
        """The flag byte (bodies start with DEFAULT_FLAGS, 11): read from
        the library where it has TBX_GetRigitFlag, else as last set through
        this object."""
        if not self._alive:
            return BodyFlags.NONE
        if _native.has("TBX_GetRigitFlag"):
            return BodyFlags(self._world._lib.TBX_GetRigitFlag(self.id))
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

    def transform(self):
        """The body's frame as a row-vector 4x4 matrix, 16 floats (rows axis
        x, axis y, axis z, position); the identity for a removed body."""
        m = (ctypes.c_float * 16)()
        _need("TBX_GetRigitTransform")(self._live_id, m)
        return tuple(m)

    def pose(self):
        """(position, quaternion x, y, z, w)."""
        position, q = Vec3d(), (ctypes.c_double * 4)()
        _need("TBX_GetRigitPose")(self._live_id, position, q)
        return Vec3(*position), tuple(q)

    def set_pose(self, position, angles=(0, 0, 0)):
        """Places the body (centre at position, turned by angles in
        degrees); it arrives at rest and keeps its rest counter."""
        place = _need("TBX_SetRigitPose")
        if self._alive:
            _check(place(self.id, _vec(position), _vec(angles)), "placing body %d" % self.id)

    @property
    def velocity(self):
        """Motion per step (mean over the four particles)."""
        out = Vec3d()
        _need("TBX_GetRigitVelocity")(self._live_id, out)
        return Vec3(*out)

    def wake(self):
        """Sets the rest counter to 0."""
        wake = _need("TBX_WakeRigit")
        if self._alive:
            wake(self.id)

    def remove_joints(self):
        """Removes every joint that ties this body; returns how many."""
        remove = _need("TBX_RemoveJointsOf")
        return remove(self.id) if self._alive else 0

    def mass_and_friction(self):
        mass, friction = ctypes.c_double(0), ctypes.c_double(0)
        _need("TBX_GetRigitMass")(self._live_id, mass, friction)
        return mass.value, friction.value

    def outside_view(self, camera, yaw, pitch):
        """True when the body lies wholly outside the view from camera
        along yaw and pitch (degrees)."""
        if not self._alive:
            return False
        return self._world._lib.TB_CheckCulling(self.id, _vec(camera), float(yaw), float(pitch)) != 0


class World:
    """The library's one world. Opening a World empties it (and, where the
    library has TBX_ResetWorld, turns gravity on, releases the hand and
    forgets the player); closing it (``close()`` or the end of a ``with``
    block) empties it. One is open at a time."""

    _open = None  # weak reference to the open World

    def __init__(self):
        other = World._open() if World._open else None
        if other is not None and not other._closed:
            raise RuntimeError("the library holds one world: close the open World first")
        self._lib = _native.load()
        self._bodies = []
        self._closed = False
        # A fresh world: where the library can, also gravity, hand and player
        # as a newly loaded library has them.
        if _native.has("TBX_ResetWorld"):
            self._lib.TBX_ResetWorld()
        else:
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

    @property
    def thread_count(self):
        """Threads for step(): 1 (the default) steps on this thread alone,
        0 takes the machine's hardware threads, others are clamped to
        1..64. Every count gives the same results."""
        return _need("TBX_GetThreadCount")()

    @thread_count.setter
    def thread_count(self, n):
        _need("TBX_SetThreadCount")(int(n))

    def add(self, path, position=(0, 0, 0), angles=(0, 0, 0)):
        """Adds every object of a model file (and its .joy joints) as one
        group at position, turned by angles (degrees); returns the new
        bodies. Raises TumbrelError when the library made no body."""
        self._check_open()
        x, y, z = position
        ax, ay, az = angles
        if _native.has("TBX_AddRigitObjectEx"):
            first, count = ctypes.c_int(-1), ctypes.c_int(0)
            status = self._lib.TBX_AddRigitObjectEx(os.fsencode(path), float(x), float(y), float(z),
                                                    float(ax), float(ay), float(az), first, count)
            return self._added("adding %s" % os.fsdecode(path), status, first.value, count.value)
        before = self._lib.TB_GetRigitNum()
        first = self._bodies[-1].id + 1 if self._bodies else 0
        self._lib.TB_AddRigitObject(os.fsencode(path), float(x), float(y), float(z), float(ax),
                                    float(ay), float(az))
        added = self._lib.TB_GetRigitNum() - before
        if added <= 0:
            raise TumbrelError("the library made no body from %s (missing or malformed model file)"
                               % os.fsdecode(path))
        made = [Body(self, first + k, DEFAULT_FLAGS) for k in range(added)]
        self._bodies.extend(made)
        return made

    def add_text(self, text, position=(0, 0, 0), angles=(0, 0, 0), joints=None):
        """Adds every object of a model file held in memory (bytes), with
        the bytes of its joint file when joints is given. Raises when no
        body was made; when only some were, returns those and last_error
        says why the others were not."""
        add = _need("TBX_AddRigitObjectText")
        self._check_open()
        text = text.encode() if isinstance(text, str) else bytes(text)
        joints = None if joints is None else bytes(joints)
        first, count = ctypes.c_int(-1), ctypes.c_int(0)
        x, y, z = position
        ax, ay, az = angles
        status = add(text, len(text), float(x), float(y), float(z), float(ax), float(ay), float(az),
                     first, count, joints, 0 if joints is None else len(joints))
        return self._added("adding a model from memory", status, first.value, count.value)

    def add_mesh(self, points, triangles, position=(0, 0, 0), angles=(0, 0, 0)):
        """One body from a triangle mesh: points as (x, y, z) triples or a
        flat sequence, triangles as corner index triples or flat (z is
        negated as the model reader negates it)."""
        add = _need("TBX_AddRigitMesh")
        self._check_open()
        flat_points = [float(v) for p in points for v in (p if hasattr(p, "__len__") else (p,))]
        flat_triangles = [int(v) for t in triangles for v in (t if hasattr(t, "__len__") else (t,))]
        point_array = (ctypes.c_float * len(flat_points))(*flat_points)
        triangle_array = (ctypes.c_int * len(flat_triangles))(*flat_triangles)
        first = ctypes.c_int(-1)
        x, y, z = position
        ax, ay, az = angles
        status = add(point_array, len(flat_points) // 3, triangle_array, len(flat_triangles) // 3,
                     float(x), float(y), float(z), float(ax), float(ay), float(az), first)
        return self._added("adding a mesh", status, first.value, 1 if first.value >= 0 else 0)[0]

    def _added(self, what, status, first, count):
        self._sync(False)
        if count <= 0:
            _check(status if status < 0 else _native.TBX_ERROR_REJECTED, what, self.last_error)
        return [self.body(first + k) for k in range(count)]

    def _sync(self, replaced):
        """Reads the body list from the library where it has
        TBX_GetRigitIds: kept ids keep their Body objects, new ids get new
        ones; replaced removes every old object (load, reset), and a
        library without the id list is then asked id by id."""
        if _native.has("TBX_GetRigitIds"):
            count = self._lib.TBX_GetRigitIds(None, 0)
            buffer = (ctypes.c_int * max(count, 0))()
            count = min(self._lib.TBX_GetRigitIds(buffer, len(buffer)), len(buffer))
            ids = list(buffer[:count])
        elif replaced:
            ids = self._probe_ids()
        else:
            return
        old = {}
        for b in self._bodies:
            if replaced:
                b._alive = False
            else:
                old[b.id] = b
        now = []
        for body_id in ids:
            b = old.pop(body_id, None)
            if b is None:
                flags = (BodyFlags(self._lib.TBX_GetRigitFlag(body_id))
                         if _native.has("TBX_GetRigitFlag") else DEFAULT_FLAGS)
                b = Body(self, body_id, flags)
            now.append(b)
        for b in old.values():
            b._alive = False
        self._bodies = now

    def _probe_ids(self):
        # Every body has triangles: the ids with a triangle count, from 0
        # up, until the library's count is reached.
        wanted, found, body_id = self._lib.TB_GetRigitNum(), [], 0
        while len(found) < wanted and body_id < 1 << 24:
            if self._lib.TB_GetRigitTnum(body_id) > 0:
                found.append(body_id)
            body_id += 1
        return found

    @property
    def last_error(self):
        """Why the last add did not make every body (one line per object
        left out); empty when it made them all."""
        text = _need("TBX_GetLastError")()
        return text.decode("utf-8", "replace") if text else ""

    @property
    def last_warnings(self):
        """The reader's warnings of the last add (suspicious content that
        still made its body), one a line; empty when none."""
        text = _need("TBX_GetLastWarnings")()
        return text.decode("utf-8", "replace") if text else ""

    @property
    def gravity_on(self):
        return _need("TBX_GetGravitySwitch")() != 0

    @property
    def player(self):
        """The player body, or None."""
        return self.body(_need("TBX_GetRigitPlayer")())

    @property
    def joint_count(self):
        """Joints in the list, from joint files and add_joint."""
        return _need("TBX_GetJointNum")()

    def add_joint(self, kind, a, anchor_a, b, anchor_b, rest_length=-1.0, stiffness=1.0,
                  motor=False):
        """A joint between world points on two bodies as they stand (a is b
        pins a's anchor_a to the world point anchor_b); rest_length below 0
        takes the present distance. Returns the joint's index."""
        add = _need("TBX_AddJoint")
        self._check_open()
        index = add(int(kind), a._live_id, _vec(anchor_a), b._live_id, _vec(anchor_b),
                    float(rest_length), float(stiffness), int(bool(motor)))
        return _check(index, "adding a joint")

    def ray_cast(self, origin, direction, max_distance, mask=RayMask.NONE):
        """The nearest body the ray crosses within max_distance, as a
        RayHit(body, distance, point), or None."""
        cast = _need("TBX_RayCast")
        hit_id, distance, point = ctypes.c_int(-1), ctypes.c_double(0), Vec3d()
        status = _check(cast(_vec(origin), _vec(direction), float(max_distance), int(mask), hit_id,
                             distance, point), "ray cast")
        if status != 1:
            return None
        return RayHit(self.body(hit_id.value), distance.value, Vec3(*point))

    def reset(self):
        """The world as a freshly loaded library has it (the thread count
        is kept)."""
        reset = _need("TBX_ResetWorld")
        self._check_open()
        reset()
        self._sync(True)

    def save_state(self):
        """The world's state as bytes, the same on every target."""
        save = _need("TBX_SaveState")
        size = _check(save(None, 0), "saving the state")
        out = ctypes.create_string_buffer(size)
        _check(save(out, size), "saving the state")
        return out.raw[:size]

    def load_state(self, state):
        """Replaces the world by a saved one: every Body object of before is
        removed and bodies lists the loaded ones."""
        load = _need("TBX_LoadState")
        self._check_open()
        state = bytes(state)
        _check(load(state, len(state)), "loading the state")
        self._sync(True)

    @property
    def state_hash(self):
        """The 64-bit hash of the world's state."""
        halves = (ctypes.c_uint * 2)()
        _need("TBX_StateHash")(halves)
        return (halves[1] << 32) | halves[0]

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
        if _native.has("TBX_GetRigitIds"):
            self._sync(False)
            return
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
