"""The README's first steps with pondsim, run as printed: its three lines
(`pondsim example > my.toml`, `pondsim check my.toml`, `pondsim run my.toml`)
in a shell, with the tested pondsim first on the PATH, from a folder laid out
as the repository's root (its examples/ folder beside my.toml) and from an
empty folder. Both must check and run the bundled year; the description as
bundled, its weather path relative to examples/pondsim/, saved in the same
folder, must not (the fault the printed path avoids). And the year's summary
the README quotes is the one the run prints.

    python3 readme_first_steps_test.py PONDSIM WORK
"""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
README = REPO / "README.md"
PONDSIM, WORK = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()


def first_steps():
    """The lines of README.md's sh block that begins with `pondsim example`."""
    blocks = re.findall(r"^```sh\n(.*?)^```", README.read_text(), re.S | re.M)
    for block in blocks:
        lines = [line for line in block.splitlines() if line.startswith("pondsim ")]
        if lines and lines[0].startswith("pondsim example"):
            return lines
    raise AssertionError("README.md has no sh block whose first command is `pondsim example`")


def shell(line, cwd):
    env = dict(os.environ, PATH=f"{PONDSIM.parent}{os.pathsep}{os.environ.get('PATH', '')}")
    return subprocess.run(["bash", "-c", line], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=300)


def fresh(name, root_like):
    folder = WORK / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    if root_like:
        (folder / "examples").symlink_to(REPO / "examples", target_is_directory=True)
    return folder


def summary_quoted():
    """The lines of the year's summary README.md quotes (its block after "prints the year's
    summary"), without the elisions."""
    text = README.read_text()
    block = re.search(r"prints the year's summary\n\n```\n(.*?)^```", text, re.S | re.M)
    if block is None:
        raise AssertionError("README.md quotes no summary after \"prints the year's summary\"")
    return [line for line in block.group(1).splitlines() if line.strip() != "..."]


class ReadmeFirstSteps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.outputs = {}  # folder: {command: the completed process}
        for name, root_like in (("repository_root", True), ("empty_folder", False)):
            folder = fresh(name, root_like)
            cls.outputs[name] = (folder, {line.split()[1]: shell(line, folder) for line in first_steps()})

    def test_the_lines_are_example_check_run(self):
        self.assertEqual([line.split()[1] for line in first_steps()], ["example", "check", "run"])

    def test_they_run_as_printed_from_the_root_and_from_an_empty_folder(self):
        for name, (folder, done) in self.outputs.items():
            with self.subTest(name):
                for command, p in done.items():
                    self.assertEqual(p.returncode, 0, f"{name}: pondsim {command}\n{p.stdout}{p.stderr}")
                self.assertIn("my.toml is valid: 8760 steps of 1 h", done["check"].stdout)
                summary = json.loads((folder / "pondsim_example" / "summary.json").read_text())
                self.assertEqual(summary["steps"], 8760)
                rows = (folder / "pondsim_example" / "results.csv").read_text().splitlines()
                self.assertEqual(len(rows), 8761, "a header and a row an hour")

    def test_the_summary_the_readme_quotes_is_the_runs(self):
        # The README quotes `pondsim run` of the bundled example, which names itself so.
        printed = self.outputs["empty_folder"][1]["run"].stdout.replace("running my.toml", "running bundled example")
        lines = printed.splitlines()
        missing = [line for line in summary_quoted() if line not in lines]
        self.assertEqual(missing, [], f"README.md quotes lines the run does not print; it prints:\n{printed}")

    def test_the_bundled_text_itself_does_not_find_its_weather_there(self):
        folder = fresh("as_bundled", True)
        shutil.copy(REPO / "examples" / "pondsim" / "example.toml", folder / "my.toml")
        p = shell(first_steps()[1], folder)
        self.assertEqual(p.returncode, 1)
        self.assertIn("cannot open the weather file", p.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
