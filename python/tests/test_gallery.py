"""The gallery (docs/gallery.md) against the runs it quotes.

Each block of the page under a marker

    <!-- gallery: SCRIPT ARGS... -->

is what SCRIPT prints, verbatim; the test runs it as the page says (with
--output into a scratch folder, and for the sizing --pondsim the build's) and
compares, so that no figure on the page drifts from what the code gives. With POND_WRITE_GALLERY=1 it rewrites the
blocks instead, and copies the figures the scripts drew into
docs/images/gallery/ (after a change of the results on purpose).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

import pytest

from conftest import BUILD, REPO

PAGE = REPO / "docs" / "gallery.md"
IMAGES = REPO / "docs" / "images" / "gallery"
WRITE = os.environ.get("POND_WRITE_GALLERY") == "1"
BLOCK = re.compile(r"^<!-- gallery: (?P<command>.+?) -->\n```\n(?P<output>.*?)^```\n", re.M | re.S)


def blocks():
    return [pytest.param(m.group("command"), id=shlex.split(m.group("command"))[0].rpartition("/")[2])
            for m in BLOCK.finditer(PAGE.read_text())]


def test_the_page_quotes_each_gallery_script():
    quoted = {shlex.split(c.values[0])[0] for c in blocks()}
    scripts = {str(p.relative_to(REPO)) for p in (REPO / "python" / "examples" / "gallery").glob("*.py")}
    assert scripts <= quoted, f"gallery scripts the page does not quote: {sorted(scripts - quoted)}"


def command_line(command, folder, pondsim):
    script, *args = shlex.split(command)
    if script.startswith("python/examples/gallery/"):
        args += ["--output", str(folder)]
        if script.endswith("sizing.py"):
            if not pondsim.exists():
                pytest.skip(f"no pondsim at {pondsim} (set POND_BUILD_DIR)")
            args += ["--pondsim", str(pondsim)]
        if "sweep_store" in script:
            pytest.importorskip("pyarrow", reason="the sweep keeps a store (pyarrow)")
        return [sys.executable, str(REPO / script), *args]
    raise AssertionError(f"docs/gallery.md quotes {script}, which this test does not know how to run")


@pytest.mark.parametrize("command", blocks())
def test_the_page_quotes_what_the_script_prints(command, tmp_path):
    pondsim = BUILD / "app" / "pondsim"
    argv = command_line(command, tmp_path, pondsim)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))  # this package, as the tests see it
    done = subprocess.run(argv, capture_output=True, text=True, cwd=tmp_path, env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    text = PAGE.read_text()
    marker = f"<!-- gallery: {command} -->\n```\n"
    quoted = next(m.group("output") for m in BLOCK.finditer(text) if m.group("command") == command)
    if WRITE:
        PAGE.write_text(text.replace(marker + quoted, marker + done.stdout))
        IMAGES.mkdir(parents=True, exist_ok=True)
        for png in tmp_path.glob("*.png"):
            shutil.copy(png, IMAGES / png.name)
        return
    assert done.stdout == quoted, (f"docs/gallery.md quotes another output of {command} than it gives now "
                                   f"(POND_WRITE_GALLERY=1 rewrites it):\n{done.stdout}")
    for png in tmp_path.glob("*.png"):
        assert png.stat().st_size > 10_000, f"{png.name} is nearly empty"
        assert f"images/gallery/{png.name}" in text, f"docs/gallery.md shows no {png.name}"
