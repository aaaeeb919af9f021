"""Runs a scene file (docs/scene-format.md) through the Python binding, as
tumbrel-sim runs it through the C functions, and gives the rows of
tumbrel-sim's --trace: (step, id, x, y, z, up_x, up_y, up_z, rest) after
every step for every live body. Checks (expect lines), the camera and the
picture settings do not change the world and are skipped.
"""

import shlex
from pathlib import Path

import tumbrel


def _words(line):
    lexer = shlex.shlex(line, posix=True)
    lexer.whitespace_split = True
    lexer.commenters = "#"
    return list(lexer)


class Replay:
    def __init__(self, world, scene_path):
        self.world = world
        self.path = Path(scene_path)
        self.named = {}
        self.rows = []
        self.steps = 0
        # The hand as last given to the library, and as the last hand line
        # (with a sweep's angles) wrote it: a sweep starts from the first
        # and keeps the other settings of the second.
        self.hand_now = dict(origin=(0.0, 0.0, 0.0), yaw=0.0, pitch=0.0, turn=0.0, tilt=0.0,
                             mode=0, sign_keep=0, view_turn=0)
        self.hand_line = dict(self.hand_now)

    def body(self, word):
        if word in self.named:
            return self.named[word][0]
        if "." in word and word.split(".")[0] in self.named:
            name, index = word.split(".")
            return self.named[name][int(index)]
        body = self.world.body(int(word))
        assert body is not None, "no live body %s" % word
        return body

    def set_hand(self, hand):
        self.hand_now = dict(hand)
        self.world.set_hand(hand["origin"], hand["yaw"], hand["pitch"], hand["mode"],
                            hand["turn"], hand["tilt"], hand["sign_keep"], hand["view_turn"])

    def one_step(self):
        self.world.step()
        self.steps += 1
        for b in self.world.bodies:
            position, up, rest = b.state()
            self.rows.append((self.steps, b.id) + tuple(position) + tuple(up) + (rest,))

    def run(self):
        for line in self.path.read_text().splitlines():
            words = _words(line)
            if words:
                self.command(words[0], words[1:])
        return self.rows

    def command(self, verb, a):
        w = self.world
        if verb == "model":
            name = None
            if len(a) >= 2 and a[-2] == "as":
                name, a = a[-1], a[:-2]
            numbers = [float(v) for v in a[1:]] + [0.0] * (7 - len(a))
            made = w.add(self.path.parent / a[0], numbers[0:3], numbers[3:6])
            if name:
                self.named[name] = made
        elif verb == "step":
            for _ in range(int(a[0])):
                self.one_step()
        elif verb == "mass":
            self.body(a[0]).set_mass(float(a[1]), float(a[2]))
        elif verb == "gravity":
            self.body(a[0]).set_gravity(float(a[1]), float(a[2]))
        elif verb == "flag":
            self.body(a[0]).flags = int(a[1])
        elif verb == "velocity":
            self.body(a[0]).add_velocity([float(v) for v in a[1:4]])
        elif verb == "switchgravity":
            w.toggle_gravity()
        elif verb == "player":
            self.body(a[0]).make_player()
        elif verb == "hand":
            v = [float(x) for x in a[:7]]
            self.hand_line = dict(origin=tuple(v[0:3]), yaw=v[3], pitch=v[4], turn=v[5], tilt=v[6],
                                  mode=int(a[7]), sign_keep=int(a[8]), view_turn=int(a[9]))
            self.set_hand(self.hand_line)
        elif verb == "sweep":
            target = dict(self.hand_line, yaw=float(a[0]), pitch=float(a[1]))
            start, count = self.hand_now, int(a[2])
            for k in range(1, count + 1):
                t = float(k) / float(count)
                self.set_hand(dict(target, yaw=start["yaw"] + (target["yaw"] - start["yaw"]) * t,
                                   pitch=start["pitch"] + (target["pitch"] - start["pitch"]) * t))
                self.one_step()
            self.hand_line = target
        elif verb == "delete":
            w.delete_marked()
        elif verb == "clear":
            w.clear()
        elif verb in ("camera", "frames", "expect"):
            pass
        else:
            raise ValueError("%s: unknown command %s" % (self.path, verb))


def replay(scene_path, threads=1):
    with tumbrel.World() as world:
        world.thread_count = threads
        try:
            return Replay(world, scene_path).run()
        finally:
            world.thread_count = 1
