"""The binding's own behaviour: the records' layout, failures as
exceptions, removed bodies as unknown ids, the triangles as ctypes records
and numpy arrays, the hand, and where the library is found."""

import ctypes
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tumbrel
from tumbrel import BodyFlags, DrawVertex, HandMode, Vec3d

# The C layout of TB_DrawVertex: field, offset.
VERTEX_LAYOUT = [("x", 0), ("y", 4), ("z", 8), ("nx", 12), ("ny", 16), ("nz", 20),
                 ("diffuse", 24), ("specular", 28), ("u", 32), ("v", 36),
                 ("second_u", 40), ("second_v", 44)]


def test_records_have_the_c_layout():
    assert ctypes.sizeof(Vec3d) == 24 and [Vec3d.x.offset, Vec3d.y.offset, Vec3d.z.offset] == [0, 8, 16]
    assert ctypes.sizeof(DrawVertex) == 48
    assert [(name, getattr(DrawVertex, name).offset) for name, _ in VERTEX_LAYOUT] == VERTEX_LAYOUT
    if tumbrel.VERTEX_DTYPE is not None:
        dtype = tumbrel.VERTEX_DTYPE
        assert dtype.itemsize == 48
        assert [(name, dtype.fields[name][1]) for name, _ in VERTEX_LAYOUT] == VERTEX_LAYOUT


def test_every_c_function_is_declared():
    include = Path(os.environ.get("TUMBREL_INCLUDE",
                                  Path(__file__).resolve().parents[3] / "include")) / "tumbrel"
    declared = set()
    for header in ("tumbrel.h", "tumbrel_ext.h"):
        declared |= set(re.findall(r"TB_CALL\s+(TBX?_\w+)\s*\(", (include / header).read_text()))
    bound = set(tumbrel._native.SIGNATURES) | set(tumbrel._native.EXTENSION_SIGNATURES)
    assert len([n for n in declared if n.startswith("TB_")]) == 20
    assert declared <= bound, "not bound: %s" % sorted(declared - bound)
    # The library exports every declared one; the tables may hold more only
    # where this library lacks them (functions of a newer library).
    assert all(tumbrel.has(name) for name in declared)
    ahead = bound - declared
    assert not [name for name in ahead if hasattr(tumbrel.native(), name)]


def test_failed_add_raises_and_adds_nothing(world, models, tmp_path):
    with pytest.raises(tumbrel.TumbrelError, match="no_such.mqo"):
        world.add(models / "no_such.mqo", (0, 10, 0))
    bad = tmp_path / "bad.mqo"
    bad.write_text("Metasequoia Document\nFormat Text Ver 1.0\nObject \"x\" {\n")
    with pytest.raises(tumbrel.TumbrelError):
        world.add(bad)
    assert len(world) == 0 and world.bodies == []


def test_one_world_at_a_time(world):
    with pytest.raises(RuntimeError):
        tumbrel.World()
    world.close()
    with pytest.raises(RuntimeError):
        world.step()
    with tumbrel.World() as again:
        assert len(again) == 0


def test_removed_body_is_an_unknown_id(world, models):
    a, = world.add(models / "cube10.mqo", (0, 5.1, 0))
    b, = world.add(models / "cube10.mqo", (30, 5.1, 0))
    b.flags = BodyFlags.MARKED_FOR_DELETE
    world.delete_marked()
    assert a.alive and not b.alive and world.bodies == [a]
    # The next body is given b's id; b must not reach it.
    c, = world.add(models / "cube20.mqo", (0, 40, 0))
    assert c.id == b.id == 1
    b.add_velocity((0, 50, 0))
    b.set_mass(1000, 0)
    world.step()
    assert c.position.y < 40
    assert b.state() == ((0, 0, 0), (0, 0, 0), 0) and b.triangle_count == 0 and len(b.triangles()) == 0
    world.clear()
    assert not a.alive and not c.alive and len(world) == 0


def test_triangles_are_the_drawing_buffer(world, models):
    cube, = world.add(models / "cube10.mqo", (0, 30, 0), (10, 20, 30))
    world.step(25)
    vertices = cube.triangles()
    assert len(vertices) == 3 * cube.triangle_count == 36
    raw = ctypes.string_at(tumbrel.native().TB_GetRigitPoly(cube.id), 36 * 48)
    assert bytes(memoryview(vertices)) == raw
    for v in vertices:
        assert list(v.diffuse) == [255] * 4 and list(v.specular) == [0] * 4
        assert (v.second_u, v.second_v) == (0, 0)
        assert abs(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz - 1) < 1e-5
    # The copy stays valid when the buffer is written for another body.
    other, = world.add(models / "cube20.mqo", (50, 30, 0))
    other.triangles()
    assert bytes(memoryview(vertices)) == raw


def test_triangles_numpy(world, models, monkeypatch):
    cube, = world.add(models / "cube10.mqo", (0, 30, 0))
    if tumbrel.VERTEX_DTYPE is not None:
        array = cube.triangles_numpy()
        assert array.shape == (36,) and array.tobytes() == bytes(memoryview(cube.triangles()))
        assert (array["diffuse"] == 255).all()
    # Without numpy the ctypes records still work, and the numpy call says why not.
    monkeypatch.setattr(tumbrel, "_numpy", None)
    with pytest.raises(ImportError, match="numpy"):
        cube.triangles_numpy()
    assert len(cube.triangles()) == 36


def test_hand_picks_carries_and_lets_go(world, models):
    box, = world.add(models / "cube20.mqo", (0, 10.1, 0))
    other, = world.add(models / "cube10.mqo", (40, 5.1, 20))
    world.step(60)
    origin = (0, 30, -100)
    world.set_hand(origin, 90, -11.3, HandMode.RELEASE)
    world.step()
    assert world.hand() == (None, 0)
    world.set_hand(origin, 90, -11.3, HandMode.PICK)
    world.step()
    held, distance = world.hand()
    assert held is box and 80 < distance < 120
    for k in range(1, 61):  # raise the ray: the box goes up with it
        world.set_hand(origin, 90, -11.3 + 21.3 * k / 60, HandMode.HOLD)
        world.step()
    assert world.hand()[0] is box
    assert box.position.y > 25 and not box.asleep and other.asleep
    world.set_hand(origin, 90, 10, HandMode.RELEASE)
    world.step(300)
    assert world.hand() == (None, 0) and box.asleep


def test_thread_count(world):
    assert world.thread_count == 1
    for wanted, expected in [(4, 4), (1000, 64), (-3, 1), (1, 1)]:
        world.thread_count = wanted
        assert world.thread_count == expected


def test_view_and_sphere_queries(world, models):
    cube, = world.add(models / "cube10.mqo", (0, 5.1, 0))
    camera = (0, 60, -200)
    assert not cube.outside_view(camera, 90, 0)
    assert cube.outside_view(camera, -90, 0)
    assert world.sphere_touches(cube.position, 1)
    assert not world.sphere_touches((500, 500, 500), 1)
    cube.set_mass(100, 0.5)  # immovable bodies are not counted
    assert not world.sphere_touches(cube.position, 1)



def test_library_is_found_next_to_the_package(tmp_path):
    library = tumbrel.library_path()
    copy = tmp_path / "tumbrel"
    shutil.copytree(Path(tumbrel.__file__).parent, copy,
                    ignore=shutil.ignore_patterns("__pycache__"))
    name = tumbrel._native._file_names()[0]
    shutil.copy(library, copy / name)
    env = {k: v for k, v in os.environ.items() if k != "TUMBREL_LIBRARY"}
    env["PYTHONPATH"] = str(tmp_path)
    out = subprocess.run([sys.executable, "-c",
                          "import tumbrel; print(tumbrel.library_path()); print(len(tumbrel.World()))"],
                         env=env, capture_output=True, text=True, cwd=str(tmp_path))
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [str(copy / name), "0"]


def test_library_variable_is_taken_as_given(tmp_path):
    env = dict(os.environ, TUMBREL_LIBRARY=str(tmp_path / "nothing.so"),
               PYTHONPATH=str(Path(tumbrel.__file__).parent.parent))
    out = subprocess.run([sys.executable, "-c", "import tumbrel; tumbrel.World()"],
                         env=env, capture_output=True, text=True)
    assert out.returncode != 0 and "nothing.so" in out.stderr
