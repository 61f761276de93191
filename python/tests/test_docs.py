"""The pages' Python snippets, run as printed against the installed package.

Every ```python block of README.md and docs/python.md runs
on its own, in a fresh namespace, in a scratch folder laid out as the
repository's root (its examples/ folder there), so that the relative paths the
pages use (examples/pondsim/example.toml) resolve as they do for a reader in
the root, and whatever a snippet writes stays in the scratch folder. A block
is left out only when the line right above it is a marker

    <!-- python: skip (why) -->

e.g. an excerpt of a script that its own test runs. Blocks that need pyarrow
(a store) are skipped where it is not installed (Debian's interpreter).
"""

import re

import pytest

from conftest import REPO

PAGES = ("README.md", "docs/python.md")
MARKER = re.compile(r"<!--\s*python:\s*(.*?)\s*-->")


def snippets():
    found = []
    for page in PAGES:
        lines = (REPO / page).read_text().splitlines()
        i = 0
        while i < len(lines):
            if lines[i].strip() == "```python":
                start = i
                indent = lines[i][: len(lines[i]) - len(lines[i].lstrip())]
                body = []
                i += 1
                while lines[i].strip() != "```":
                    body.append(lines[i][len(indent):])
                    i += 1
                above = lines[start - 1].strip() if start else ""
                marker = MARKER.fullmatch(above)
                found.append(pytest.param(page, start + 1, "\n".join(body) + "\n",
                                          marker.group(1) if marker else None, id=f"{page}:{start + 1}"))
            i += 1
    return found


def test_the_pages_have_snippets():
    pages = {p.values[0] for p in snippets() if p.values[3] is None}
    assert pages == set(PAGES), f"pages without a snippet that runs: {set(PAGES) - pages}"


@pytest.mark.parametrize("page, line, code, marker", snippets())
def test_snippet_runs_as_printed(page, line, code, marker, tmp_path, monkeypatch):
    if marker is not None:
        assert marker.startswith("skip (") and marker.endswith(")"), \
            f"{page}:{line - 1}: a python marker is 'skip (why)', not {marker!r}"
        pytest.skip(f"{page}:{line}: {marker}")
    if "store=" in code or "Store(" in code:
        pytest.importorskip("pyarrow", reason="the snippet keeps a sweep store (pyarrow)")
    (tmp_path / "examples").symlink_to(REPO / "examples", target_is_directory=True)
    monkeypatch.chdir(tmp_path)
    exec(compile(code, f"{page}:{line}", "exec"), {"__name__": "__snippet__"})
