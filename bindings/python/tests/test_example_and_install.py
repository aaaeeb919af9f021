"""The plotting example writes its PNG, and the package installs offline
with pip and works from where it was installed."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tumbrel

PACKAGE_ROOT = Path(__file__).resolve().parent.parent


def test_plot_example_writes_a_png(models, tmp_path):
    pytest.importorskip("matplotlib")
    out = tmp_path / "drop.png"
    run = subprocess.run([sys.executable, str(PACKAGE_ROOT / "examples/plot_drop.py"), str(out),
                          str(models / "cube10.mqo")], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and out.stat().st_size > 10000
    assert "asleep from step" in run.stdout


def test_pip_installs_offline(tmp_path):
    # pip, setuptools and wheel of the interpreter itself (Debian's
    # python3-pip, python3-setuptools, python3-wheel): nothing is fetched.
    tools = subprocess.run([sys.executable, "-c", "import setuptools, wheel, pip"],
                           capture_output=True)
    if tools.returncode != 0:
        pytest.skip("this python lacks pip, setuptools or wheel")
    # Built from a copy, so the build leaves nothing in the source tree.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_ROOT, source,
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    target = tmp_path / "site"
    run = subprocess.run([sys.executable, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                          "--no-deps", "--disable-pip-version-check", "--target", str(target),
                          str(source)], capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    assert (target / "tumbrel" / "__init__.py").is_file()

    env = dict(os.environ, PYTHONPATH=str(target), TUMBREL_LIBRARY=str(tumbrel.library_path()))
    check = subprocess.run([sys.executable, "-c",
                            "import tumbrel, sys; w = tumbrel.World(); "
                            "b, = w.add(sys.argv[1], (0, 30, 0)); w.step(10); "
                            "print(tumbrel.__file__); print(b.position.y < 30)",
                            str(Path(tumbrel.__file__).parents[3] / "samples/models/cube10.mqo")],
                           env=env, capture_output=True, text=True, cwd=str(tmp_path))
    assert check.returncode == 0, check.stderr
    assert check.stdout.splitlines() == [str(target / "tumbrel" / "__init__.py"), "True"]
