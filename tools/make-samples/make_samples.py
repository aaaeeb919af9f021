#!/usr/bin/env python3
"""Writes the sample model files of samples/models/.

Geometry is built in the library's frame (y up) and written with z negated,
because the reader negates z on load. Every triangle is wound so that the
reader's normal, (V1 - V0) x (V2 - V0) in the library's frame, points away
from the object's centre. Closed meshes use 3-corner faces only: a 4-corner
face keeps just its first three corners.

Usage: make_samples.py [OUTPUT_DIR]   (default: samples/models beside this
repository's root)
"""

import math
import os
import sys


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


class Mesh:
    def __init__(self, name):
        self.name = name
        self.points = []
        self.faces = []  # (corner indices, uv list)

    def add_point(self, p):
        self.points.append(p)
        return len(self.points) - 1

    def add_outward_triangle(self, a, b, c, centre, uv=(0, 0, 1, 0, 1, 1)):
        """Adds triangle a, b, c, swapping b and c when needed so that its
        normal points away from centre."""
        pa, pb, pc = self.points[a], self.points[b], self.points[c]
        n = cross(sub(pb, pa), sub(pc, pa))
        mid = tuple((pa[i] + pb[i] + pc[i]) / 3.0 for i in range(3))
        if dot(n, sub(mid, centre)) < 0:
            b, c = c, b
        self.faces.append(((a, b, c), uv))

    def add_line(self, a, b):
        self.faces.append(((a, b), None))


def box(name, sx, sy, sz, centre=(0.0, 0.0, 0.0)):
    m = Mesh(name)
    hx, hy, hz = sx / 2.0, sy / 2.0, sz / 2.0
    for i in range(8):
        m.add_point((centre[0] + (hx if i & 1 else -hx),
                     centre[1] + (hy if i & 2 else -hy),
                     centre[2] + (hz if i & 4 else -hz)))
    # Each side of the box as two triangles over its four corners.
    sides = [
        (0, 2, 6, 4), (1, 3, 7, 5),  # x = -hx, x = +hx
        (0, 1, 5, 4), (2, 3, 7, 6),  # y = -hy, y = +hy
        (0, 1, 3, 2), (4, 5, 7, 6),  # z = -hz, z = +hz
    ]
    for a, b, c, d in sides:
        m.add_outward_triangle(a, b, c, centre, (0, 0, 1, 0, 1, 1))
        m.add_outward_triangle(a, c, d, centre, (0, 0, 1, 1, 0, 1))
    return m


def ball(name, radius, segments, rings):
    m = Mesh(name)
    centre = (0.0, 0.0, 0.0)
    top = m.add_point((0.0, radius, 0.0))
    rows = []
    for r in range(1, rings):
        theta = math.pi * r / rings
        y = radius * math.cos(theta)
        ring_radius = radius * math.sin(theta)
        row = []
        for s in range(segments):
            phi = 2.0 * math.pi * s / segments
            row.append(m.add_point((ring_radius * math.cos(phi), y, ring_radius * math.sin(phi))))
        rows.append(row)
    bottom = m.add_point((0.0, -radius, 0.0))
    for s in range(segments):
        t = (s + 1) % segments
        m.add_outward_triangle(top, rows[0][s], rows[0][t], centre)
        m.add_outward_triangle(bottom, rows[-1][s], rows[-1][t], centre)
    for r in range(len(rows) - 1):
        for s in range(segments):
            t = (s + 1) % segments
            a, b, c, d = rows[r][s], rows[r][t], rows[r + 1][t], rows[r + 1][s]
            m.add_outward_triangle(a, b, c, centre, (0, 0, 1, 0, 1, 1))
            m.add_outward_triangle(a, c, d, centre, (0, 0, 1, 1, 0, 1))
    return m


def inner_chain_box(name):
    """A 10 x 10 x 30 box with a chain of two segments along its long axis:
    line faces last, their points last."""
    m = box(name, 10.0, 10.0, 30.0)
    a = m.add_point((0.0, 0.0, -10.0))
    b = m.add_point((0.0, 0.0, 0.0))
    c = m.add_point((0.0, 0.0, 10.0))
    m.add_line(a, b)
    m.add_line(b, c)
    return m


def number(v):
    text = "%.4f" % v
    return "0.0000" if text == "-0.0000" else text


def write_model(path, meshes):
    lines = ["Metasequoia Document", "Format Text Ver 1.0", ""]
    for mesh in meshes:
        lines.append('Object "%s" {' % mesh.name)
        lines.append("\tvertex %d {" % len(mesh.points))
        for x, y, z in mesh.points:
            lines.append("\t\t%s %s %s" % (number(x), number(y), number(-z)))
        lines.append("\t}")
        lines.append("\tface %d {" % len(mesh.faces))
        for corners, uv in mesh.faces:
            indices = " ".join(str(i) for i in corners)
            if uv is None:
                lines.append("\t\t%d V(%s) M(0)" % (len(corners), indices))
            else:
                uvs = " ".join(number(u) for u in uv)
                lines.append("\t\t%d V(%s) M(0) UV(%s)" % (len(corners), indices, uvs))
        lines.append("\t}")
        lines.append("}")
    lines.append("Eof")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "samples", "models")
    os.makedirs(out, exist_ok=True)
    samples = {
        "cube2.mqo": [box("cube2", 2.0, 2.0, 2.0)],
        "cube10.mqo": [box("cube10", 10.0, 10.0, 10.0)],
        "cube20.mqo": [box("cube20", 20.0, 20.0, 20.0)],
        "plank.mqo": [box("plank", 40.0, 4.0, 10.0)],
        "tallbox.mqo": [box("tallbox", 10.0, 30.0, 10.0)],
        "multi.mqo": [box("left", 10.0, 10.0, 10.0, (-20.0, 0.0, 0.0)),
                      box("middle", 10.0, 10.0, 10.0, (0.0, 0.0, 0.0)),
                      box("right", 10.0, 10.0, 10.0, (20.0, 0.0, 0.0))],
        "inner_chain.mqo": [inner_chain_box("inner_chain")],
        "ball.mqo": [ball("ball", 10.0, 20, 12)],
    }
    for name, meshes in samples.items():
        write_model(os.path.join(out, name), meshes)


if __name__ == "__main__":
    main()
