"""Every sample scene replayed through the binding gives tumbrel-sim's
trace bit for bit: the same bodies after every step, the same positions,
up axes and rest counters, on one thread and on four."""

import struct
import subprocess

import pytest

from scene_replay import replay

SCENES = ["fall", "stack", "carry", "player", "demo"]


def float32(text):
    # The trace prints the library's 32-bit floats with nine digits, which
    # give back exactly that float.
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def bits(value):
    return struct.pack("<d", value)


def read_trace(path):
    lines = path.read_text().splitlines()
    assert lines[0] == "step,id,x,y,z,up_x,up_y,up_z,rest"
    rows = []
    for line in lines[1:]:
        f = line.split(",")
        rows.append((int(f[0]), int(f[1])) + tuple(float32(v) for v in f[2:8]) + (int(f[8]),))
    return rows


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("name", SCENES)
def test_replay_matches_sim_trace(name, threads, samples, sim, tmp_path):
    scene = samples / "scenes" / (name + ".scene")
    trace = tmp_path / (name + ".csv")
    subprocess.run([str(sim), str(scene), "--trace", str(trace)], check=True,
                   stdout=subprocess.DEVNULL)
    expected = read_trace(trace)
    got = replay(scene, threads)

    assert len(got) == len(expected) and len(got) > 0
    for mine, theirs in zip(got, expected):
        assert mine[:2] == theirs[:2], "step and id"
        assert [bits(v) for v in mine[2:8]] == [bits(v) for v in theirs[2:8]], \
            "step %d body %d: %r != %r" % (mine[0], mine[1], mine, theirs)
        assert mine[8] == theirs[8], "rest counter at step %d body %d" % mine[:2]


# Every command of the scene format, so every setting the binding passes on
# is compared: gravity and damping, flags, delete, the gravity switch, the
# player, clear and adding again.
EVERY_COMMAND = """
model "{models}/multi.mqo" 0 30 0 10 20 30 as group
model "{models}/cube10.mqo" 40 5.1 0 as cube
model "{models}/tallbox.mqo" -40 15.1 -30 as tall
model "{models}/chain.mqo" 0 0 60 as chain
step 20
gravity group.1 0.05 0.98
mass cube 3 0.2
velocity tall 1.5 0 -0.25
player tall
flag group.2 15
step 30
delete
switchgravity
step 40
switchgravity
hand 0 30 -100 111.8 -13.1 0 0 0 1 0
step 1
hand 0 30 -100 111.8 -13.1 0.5 0.25 1 0 1
step 1
expect holding cube
hand 0 30 -100 111.8 -13.1 0.5 0.25 2 0 1
sweep 100 5 30
expect holding cube
hand 0 30 -100 100 5 0 0 0 1 0
step 30
clear
model "{models}/cube20.mqo" 0 50 0 0 45 0 as again
step 60
"""


@pytest.mark.parametrize("threads", [1, 4])
def test_every_command_matches_sim_trace(threads, models, sim, tmp_path):
    scene = tmp_path / "every.scene"
    scene.write_text(EVERY_COMMAND.format(models=models.resolve()))
    trace = tmp_path / "every.csv"
    subprocess.run([str(sim), str(scene), "--trace", str(trace)], check=True,
                   stdout=subprocess.DEVNULL)
    expected = read_trace(trace)
    got = replay(scene, threads)
    assert len(got) == len(expected) and len(got) > 100
    assert [r[:2] + tuple(bits(v) for v in r[2:8]) + r[8:] for r in got] == \
           [r[:2] + tuple(bits(v) for v in r[2:8]) + r[8:] for r in expected]
