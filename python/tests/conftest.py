"""Shared fixtures: the repository's bundled examples, the pondsim the package
was built with (for comparisons with the CLI), and short descriptions."""

import os
import pathlib
import subprocess
import sys
import tomllib

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = REPO / "examples" / "pondsim" / "example.toml"
# The same pond in mode 2, one well-mixed volume under its ice: the sweeps'
# base (a fifth of the layered pond's cost a year).
ICE_COVER = REPO / "examples" / "pondsim" / "ice_cover_mode2.toml"
# The same pond in mode 1, the open pond without ice, water in the coil.
OPEN_WATER = REPO / "examples" / "pondsim" / "open_water_mode1.toml"
# The build folder whose package is tested (scripts/run-tests sets it).
BUILD = pathlib.Path(os.environ.get("POND_BUILD_DIR", REPO / "build" / "dev"))


@pytest.fixture(scope="session")
def pondsim():
    path = BUILD / "app" / "pondsim"
    if not path.exists():
        pytest.skip(f"no pondsim at {path} (set POND_BUILD_DIR)")
    return path


@pytest.fixture
def example_copy(tmp_path):
    """The bundled example in a scratch folder (its outputs go there), with
    the weather file's path made absolute."""
    text = EXAMPLE.read_text()
    weather = EXAMPLE.parent / tomllib.loads(text)["weather"]["file"]
    text = text.replace(tomllib.loads(text)["weather"]["file"], str(weather.resolve()))
    path = tmp_path / "example.toml"
    path.write_text(text)
    return path


def example_dict(stop_h=None, path=EXAMPLE):
    """The bundled example (or another description) as a dict, its weather
    path absolute."""
    d = tomllib.loads(path.read_text())
    d["weather"]["file"] = str((path.parent / d["weather"]["file"]).resolve())
    if stop_h is not None:
        d["simulation"]["stop_h"] = stop_h
        d.pop("size", None)  # the example's design search wants whole years
    return d


def run_cli(pondsim, *args, cwd=None):
    return subprocess.run([str(pondsim), *map(str, args)], capture_output=True, text=True, cwd=cwd)


def python_in_new_process(code: str):
    """Runs `code` with this interpreter and this package in a fresh process."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(sys.path)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    return done.stdout
