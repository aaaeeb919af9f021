"""The extension functions through the binding: each group of tests runs
where the loaded library has its section, and compares against the
classic path where there is one (a mesh or model text from memory builds
the body a model file builds; a loaded state steps as the saved world)."""

import struct

import pytest

import tumbrel
from tumbrel import JointKind, RayMask


def needs(name):
    return pytest.mark.skipif(not tumbrel.has(name), reason="the library has no %s" % name)


def bits(values):
    return struct.pack("<%dd" % len(values), *values)


def run(world, steps, bodies=None):
    """Every body's position, up and rest after every step, as bytes."""
    rows = []
    for _ in range(steps):
        world.step()
        for b in bodies or world.bodies:
            position, up, rest = b.state()
            rows.append(bits(tuple(position) + tuple(up)) + bytes([rest & 0xFF]))
    return rows


CUBE_POINTS = [(-5, -5, 5), (5, -5, 5), (-5, 5, 5), (5, 5, 5),
               (-5, -5, -5), (5, -5, -5), (-5, 5, -5), (5, 5, -5)]
CUBE_TRIANGLES = [(0, 6, 2), (0, 4, 6), (1, 3, 7), (1, 7, 5), (0, 1, 5), (0, 5, 4),
                  (2, 7, 3), (2, 6, 7), (0, 3, 1), (0, 2, 3), (4, 5, 7), (4, 7, 6)]


@needs("TBX_AddRigitMesh")
def test_mesh_and_text_from_memory_build_the_file_body(world, models):
    place, turn = (3, 40, -2), (10, 35, 20)
    world.add(models / "cube10.mqo", place, turn)
    from_file = run(world, 120)
    world.reset()
    world.add_mesh(CUBE_POINTS, CUBE_TRIANGLES, place, turn)
    assert run(world, 120) == from_file
    world.reset()
    bodies = world.add_text((models / "cube10.mqo").read_bytes(), place, turn)
    assert len(bodies) == 1 and run(world, 120) == from_file
    frame = bodies[0].transform()
    assert len(frame) == 16 and frame[15] == 1.0 and frame[3] == frame[7] == frame[11] == 0.0


@needs("TBX_AddRigitObjectEx")
def test_adds_report_ids_and_errors(world, models):
    group = world.add(models / "multi.mqo", (0, 20, 0))
    cube, = world.add(models / "cube10.mqo", (50, 5.1, 0))
    assert [b.id for b in group] == [0, 1, 2] and cube.id == 3 and world.last_error == ""
    if tumbrel.has("TBX_GetLastWarnings"):
        assert world.last_warnings == ""
    with pytest.raises(tumbrel.TumbrelError) as failure:
        world.add(models / "no_such_model.mqo")
    assert failure.value.status == -12 and world.bodies == group + [cube]
    with pytest.raises(tumbrel.TumbrelError) as failure:
        world.add_mesh(CUBE_POINTS, [(0, 1, 99)])
    assert failure.value.status == -11 and failure.value.args[0].endswith(world.last_error.rstrip("\n"))
    with pytest.raises(ValueError):
        world.add_mesh(CUBE_POINTS, CUBE_TRIANGLES, (0, float("nan"), 0))
    # The body list follows the library's ids through a delete.
    group[1].flags = tumbrel.BodyFlags.MARKED_FOR_DELETE
    world.delete_marked()
    assert [b.id for b in world.bodies] == [0, 2, 3] and not group[1].alive
    assert group[0].flags == tumbrel.DEFAULT_FLAGS


@needs("TBX_RayCast")
def test_ray_cast_and_settings(world, models):
    cube, = world.add(models / "cube10.mqo", (0, 5.1, 0))
    tall, = world.add(models / "tallbox.mqo", (0, 15.1, 40))
    hit = world.ray_cast((0, 5, -100), (0, 0, 3), 500)
    assert hit.body is cube and hit.distance == pytest.approx(95, abs=0.5)
    assert hit.point.z == pytest.approx(-5, abs=0.5)
    assert world.ray_cast((0, 5, -100), (0, 0, 1), 50) is None
    tall.make_player()
    cube.set_mass(150, 0.3)
    assert world.player is tall
    assert world.ray_cast((0, 5, -100), (0, 0, 1), 500, RayMask.SKIP_IMMOVABLE).body is tall
    assert world.ray_cast((0, 5, -100), (0, 0, 1), 500,
                          RayMask.SKIP_IMMOVABLE | RayMask.SKIP_PLAYER) is None
    with pytest.raises(ValueError):
        world.ray_cast((0, 5, -100), (0, 0, 0), 500)
    assert cube.mass_and_friction() == (150.0, pytest.approx(0.3))
    assert world.gravity_on
    world.toggle_gravity()
    assert not world.gravity_on


@needs("TBX_AddJoint")
def test_joints_pose_and_motion(world, models):
    a, = world.add(models / "cube10.mqo", (0, 40, 0))
    b, = world.add(models / "cube10.mqo", (20, 40, 0))
    assert world.joint_count == 0
    assert world.add_joint(JointKind.ROD, a, (5, 40, 0), b, (15, 40, 0)) == 0
    assert world.add_joint(JointKind.ROPE, a, (0, 45, 0), a, (0, 80, 0)) == 1  # pinned to the world
    world.step(60)
    assert a.position.y > 30 and b.velocity.y < 0.5
    assert b.remove_joints() == 1 and world.joint_count == 1
    gone, = world.add(models / "cube10.mqo", (60, 5.1, 0))
    gone.flags = tumbrel.BodyFlags.MARKED_FOR_DELETE
    world.delete_marked()
    with pytest.raises(tumbrel.TumbrelError) as failure:
        world.add_joint(JointKind.ROD, a, (0, 40, 0), gone, (60, 5, 0))
    assert failure.value.status == -10
    with pytest.raises(ValueError):
        world.add_joint(JointKind.ROD, a, (0, 40, 0), b, (20, 40, 0), stiffness=5)
    b.set_pose((0, 30, 60), (0, 90, 0))
    position, quaternion = b.pose()
    assert position == pytest.approx((0, 30, 60), abs=1e-4)
    assert sum(q * q for q in quaternion) == pytest.approx(1)
    b.wake()
    assert b.rest == 0
    world.step()
    assert b.velocity.y < 0


@needs("TBX_SaveState")
def test_saved_state_steps_as_the_saved_world(world, models):
    world.add(models / "multi.mqo", (0, 30, 0), (5, 10, 15))
    world.add(models / "chain.mqo", (0, 0, 50))
    world.step(25)
    state, hash_before = world.save_state(), world.state_hash
    old = world.bodies
    expected = run(world, 80)
    world.load_state(state)
    assert world.state_hash == hash_before and not any(b.alive for b in old)
    assert len(world.bodies) == len(old)
    assert run(world, 80) == expected
    broken = bytearray(state)
    broken[0] ^= 0xFF
    with pytest.raises(tumbrel.TumbrelError) as failure:
        world.load_state(broken)
    assert failure.value.status == -31


@needs("TBX_ConvertModelText")
def test_converted_model_adds_the_same_body(world, models):
    text = (models / "cube10.mqo").read_bytes()
    converted = tumbrel.convert_model(text, keep_faces=True)
    assert "cube10" in tumbrel.conversion_report()
    world.add(models / "cube10.mqo", (0, 30, 0))
    from_file = run(world, 60)
    world.reset()
    world.add_text(converted, (0, 30, 0))
    assert run(world, 60) == from_file
    with pytest.raises(tumbrel.TumbrelError) as failure:
        tumbrel.convert_model(b"hello")
    assert failure.value.status == -245


def test_missing_extension_says_so(world, monkeypatch):
    monkeypatch.setattr(tumbrel._native, "has", lambda name: False)
    with pytest.raises(NotImplementedError, match="TBX_RayCast"):
        world.ray_cast((0, 0, 0), (0, 0, 1), 10)
