"""Drops a cube from 60 units and plots the height of its centre over time
into a PNG: the fall, the bounces and the rest on the floor.

    python3 plot_drop.py [OUT.png] [MODEL.mqo]

Needs matplotlib (python3-matplotlib); without it the example says so and
exits with status 1.
"""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))  # run from a checkout without installing

import tumbrel  # noqa: E402


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path("drop.png")
    model = Path(sys.argv[2]) if len(sys.argv) > 2 else HERE.parents[2] / "samples/models/cube10.mqo"
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("plot_drop: this example needs matplotlib (apt-get install python3-matplotlib)",
              file=sys.stderr)
        return 1

    steps, heights, asleep_at = [], [], None
    with tumbrel.World() as world:
        cube, = world.add(model, (0, 60, 0), (20, 0, 35))
        for step in range(1, 301):
            world.step()
            steps.append(step)
            heights.append(cube.position.y)
            if asleep_at is None and cube.asleep:
                asleep_at = step

    figure, axes = plt.subplots(figsize=(7, 4), dpi=100)
    axes.plot(steps, heights, color="tab:blue")
    axes.axhline(5.1, color="grey", linewidth=0.8, linestyle="--", label="resting on a face (y = 5.1)")
    axes.set_xlabel("step (1/60 s)")
    axes.set_ylabel("height of the centre")
    axes.set_title("%s dropped from 60 units" % model.name)
    if asleep_at:
        axes.axvline(asleep_at, color="tab:green", linewidth=0.8, label="asleep from here")
    axes.legend()
    figure.tight_layout()
    figure.savefig(str(out))
    print("%s: lowest %.3f, last %.3f, asleep from step %s" %
          (out, min(heights), heights[-1], asleep_at))
    return 0


if __name__ == "__main__":
    sys.exit(main())
