#!/usr/bin/env python3
"""Writes the jointed sample models of samples/models/ (chain, pendulum,
door, wheel), each with the joint description that tumbrel-joy turns into
its .joy file. Shapes come from tools/make-samples/make_samples.py.

Usage: make_joint_samples.py [OUTPUT_DIR]   (default: samples/models)
Then run tumbrel-joy on every NAME.joints.txt to write NAME.joy.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "make-samples"))
import make_samples as ms  # noqa: E402


def moved(mesh, d):
    mesh.points = [(p[0] + d[0], p[1] + d[1], p[2] + d[2]) for p in mesh.points]
    return mesh


def wheel(name, radius, thickness, sides, centre):
    """A prism whose axle runs along x: two rings of points and the caps
    as fans."""
    m = ms.Mesh(name)
    c = (0.0, 0.0, 0.0)
    rings = []
    for x in (-thickness / 2.0, thickness / 2.0):
        row = []
        for s in range(sides):
            a = 2.0 * math.pi * s / sides
            row.append(m.add_point((x, radius * math.cos(a), radius * math.sin(a))))
        rings.append(row)
    for s in range(sides):
        t = (s + 1) % sides
        a, b, cc, d = rings[0][s], rings[0][t], rings[1][t], rings[1][s]
        m.add_outward_triangle(a, b, cc, c, (0, 0, 1, 0, 1, 1))
        m.add_outward_triangle(a, cc, d, c, (0, 0, 1, 1, 0, 1))
    for row in rings:
        for s in range(1, sides - 1):
            m.add_outward_triangle(row[0], row[s], row[s + 1], c)
    return moved(m, centre)


# Links 20 long with gaps of 4: centres 24 apart, the top end at y = 110.
CHAIN_LINKS = 4


def chain_meshes():
    return [ms.box("link%d" % i, 8.0, 20.0, 4.0, (0.0, 100.0 - 24.0 * i, 0.0))
            for i in range(CHAIN_LINKS)]


def chain_joints():
    lines = [
        "# A hanging chain of four plank links on rods, pinned at the top.",
        "model chain.mqo",
        "# The top link's upper end pinned to where it is in the model.",
        "rod 0 0   0 10 0   0 110 0   1 0 off",
        "# Each link's lower end to the next link's upper end, 4 apart.",
    ]
    for i in range(CHAIN_LINKS - 1):
        lines.append("rod %d %d   0 -10 0   0 10 0   1 auto off" % (i, i + 1))
    return lines


SAMPLES = {
    "chain": (chain_meshes, chain_joints),
    "pendulum": (
        lambda: [moved(ms.ball("bob", 5.0, 12, 8), (30.0, 50.0, 0.0))],
        lambda: [
            "# A ball on a rope from the fixed point (0, 90, 0), let go to the side.",
            "model pendulum.mqo",
            "rope 0 0   0 5 0   0 90 0   1 auto off",
        ]),
    "door": (
        lambda: [ms.box("door", 20.0, 40.0, 2.0, (10.0, 25.0, 0.0))],
        lambda: [
            "# A door pinned at two points of its hinge edge (x = 0): it turns",
            "# about the vertical line through them.",
            "model door.mqo",
            "rod 0 0   -10 -15 0   0 10 0   1 0 off",
            "rod 0 0   -10 15 0    0 40 0   1 0 off",
        ]),
    "wheel": (
        lambda: [wheel("wheel", 15.0, 4.0, 16, (0.0, 40.0, 0.0))],
        lambda: [
            "# A wheel on an axle along x, pinned at its centre by a motor joint",
            "# and at the axle's end by a plain one: the motor turns it.",
            "model wheel.mqo",
            "rod 0 0   0 0 0   0 40 0   1 0 on",
            "rod 0 0   4 0 0   4 40 0   1 0 off",
        ]),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "samples", "models")
    os.makedirs(out, exist_ok=True)
    for name, (meshes, joints) in SAMPLES.items():
        ms.write_model(os.path.join(out, name + ".mqo"), meshes())
        with open(os.path.join(out, name + ".joints.txt"), "w", newline="\n") as f:
            f.write("\n".join(joints()) + "\n")


if __name__ == "__main__":
    main()
