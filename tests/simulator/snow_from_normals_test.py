"""examples/pondsim/snow_from_normals.py on the bundled example (mode 3, the
Chicago year, whose TMY3 file gives almost no snow) with the Twin Cities'
snowfall normals: it runs (the CSV of the EPW run's inputs with the EPW
file's own snow must give the EPW run's figures, which the script checks),
and the normals' snow lies on the ice and thins it; bad normals are refused
with the argument named.

    python3 snow_from_normals_test.py PONDSIM WORK
"""

import pathlib
import subprocess
import sys
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = REPO / "examples" / "pondsim" / "snow_from_normals.py"
EXAMPLE = REPO / "examples" / "pondsim" / "example.toml"
NORMALS = "12.1,7.8,10.2,2.5,0,0,0,0,0,0.6,9.3,11.5"
PONDSIM, WORK = sys.argv[1], pathlib.Path(sys.argv[2])


def run(*args):
    return subprocess.run([sys.executable, str(SCRIPT), *args, "--pondsim", PONDSIM], capture_output=True,
                          text=True, timeout=600)


class SnowFromNormals(unittest.TestCase):
    def test_the_normals_snow_lies_on_the_ice_and_thins_it(self):
        p = run(str(EXAMPLE), NORMALS, "--folder", str(WORK / "runs"))
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        rows = {}
        for line in p.stdout.splitlines():
            if line.startswith(("thickest ice", "snow cover")):
                rows[line[:32].strip()] = [float(v) for v in line.split()[-3:]]
        self.assertIn("snowfall: 137.2 mm of water a year (54.0 in of snow at 10:1)", p.stdout)
        epw, bare, snowy = rows["thickest ice, m"]
        self.assertGreater(bare, 0.2)
        self.assertLess(snowy, 0.8 * bare, "snow insulates the ice")
        self.assertEqual(rows["snow cover, days"][1], 0.0)
        self.assertGreater(rows["snow cover, days"][2], 30.0)

    def test_bad_normals_are_refused(self):
        p = run(str(EXAMPLE), "1,2,3", "--folder", str(WORK / "bad"))
        self.assertEqual(p.returncode, 2)
        self.assertIn("NORMALS: twelve snowfalls of 0 or more, not '1,2,3'", p.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
