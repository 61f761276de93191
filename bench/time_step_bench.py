"""Hourly steps against 6-minute ones in mode 3's open water:

  the bundled example (examples/pondsim/example.toml, its warm-up year
  included) run at its hourly step and at 0.1 h, both writing hourly rows;
  over the counted year's hours of open water in both runs (no ice), the
  hourly run's water less the 6-minute run's at the top, the middle and the
  bottom of the liquid column (profile_0, profile_50, profile_100) and at the
  coil (coil_water_temperature): the mean, the RMS and the largest
  difference, K; and the CPU seconds of each run.

    python3 bench/time_step_bench.py [--pondsim build/release/app/pondsim]
        [--library build/release/host/libtype417.so] [--fine-step-h 0.1]
"""

import argparse
import csv
import math
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[1]
COLUMNS = {"top": "profile_0", "middle": "profile_50", "bottom": "profile_100", "coil": "coil_water_temperature"}


def child_cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def with_step(text, step_h, results):
    """The description with its step and its results file replaced."""
    text, steps = re.subn(r"(?m)^step_h = [^\n#]*", f"step_h = {step_h}", text)
    text, outputs = re.subn(r'(?m)^results = "[^"]*"', f'results = "{results}"', text)
    if steps != 1 or outputs != 1:
        sys.exit("example.toml: expected one step_h line and one results line")
    return text


def run(pondsim, library, description):
    before = child_cpu_seconds()
    result = subprocess.run([str(pondsim), "run", "--no-report", "--quiet", "--library", str(library),
                             str(description)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{description.name}: pondsim failed ({result.returncode}): {result.stderr.strip()}")
    return child_cpu_seconds() - before


def rows_by_hour(path):
    with path.open(newline="") as f:
        return {float(row["time_h"]): row for row in csv.DictReader(f)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pondsim", type=pathlib.Path, default=REPO / "build" / "release" / "app" / "pondsim")
    parser.add_argument("--library", type=pathlib.Path, default=REPO / "build" / "release" / "host" / "libtype417.so")
    parser.add_argument("--fine-step-h", type=float, default=0.1)
    args = parser.parse_args()
    for path in (args.pondsim, args.library):
        if not path.is_file():
            sys.exit(f"{path}: no such file (build the release preset first)")

    with tempfile.TemporaryDirectory(prefix="pond_time_step_") as tmp:
        scratch = pathlib.Path(tmp)
        shutil.copytree(REPO / "examples" / "pondsim", scratch / "pondsim")
        shutil.copytree(REPO / "examples" / "weather", scratch / "weather")
        text = (scratch / "pondsim" / "example.toml").read_text()
        runs = {}
        for name, step_h in (("hourly", 1.0), ("fine", args.fine_step_h)):
            description = scratch / "pondsim" / f"{name}.toml"
            description.write_text(with_step(text, step_h, f"{name}/results.csv"))
            seconds = run(args.pondsim, args.library, description)
            runs[name] = rows_by_hour(scratch / "pondsim" / name / "results.csv")
            print(f"{name} ({step_h} h steps): {seconds:.2f} s of CPU")

    hours = [h for h, row in runs["hourly"].items()
             if h in runs["fine"] and float(row["ice_thickness"]) == 0.0
             and float(runs["fine"][h]["ice_thickness"]) == 0.0]
    if not hours:
        sys.exit("no hour of open water in both runs")
    print(f"\nhourly less {args.fine_step_h} h steps over {len(hours)} hours of open water, K")
    for label, column in COLUMNS.items():
        d = [float(runs["hourly"][h][column]) - float(runs["fine"][h][column]) for h in hours]
        mean = sum(d) / len(d)
        rms = math.sqrt(sum(x * x for x in d) / len(d))
        worst = max(d, key=abs)
        print(f"  {label:7s} ({column}): mean {mean:+.3f}, RMS {rms:.3f}, largest {worst:+.3f}")


if __name__ == "__main__":
    main()
