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
