"""A simulated year of each mode, measured side by side in one run:

  CPU seconds a simulated year of `pondsim run --no-report` of the bundled
  examples, the same pond in each mode (open_water_mode1.toml,
  ice_cover_mode2.toml, example.toml), hourly steps, the loop closed (a run's
  CPU time over its years, warm-up years included); the median of --repeat runs,
  the runs of the modes (and of the libraries) taken in turn so that a change
  in the machine's load falls on all of them alike; each mode's year also as
  a ratio to mode 1's;
  mode 1's instructions a normal call, counted with valgrind's callgrind
  (counts that repeat exactly whatever the machine's load): every
  instruction executed inside TYPE417 over the year (its start, normal and
  post-convergence calls, the stand-in kernel's operations it calls
  included) over the normal calls of the year (the summary's host iterations
  a step times the steps);
  mode 3's counts under callgrind (--mode-3-counts; a minute or more): the
  instructions of the whole run (warm-up year and reference run included),
  and of its main run host calls a step (the summary's), column steps a
  normal call, and solves a column step (the calls of the column's solve,
  each a mixing pass with its tridiagonal solve), from the calls callgrind
  counts of each function.

    python3 bench/mode_years_bench.py [--pondsim build/release/app/pondsim]
        [--library build/release/host/libtype417.so] [--library OTHER.so ...]
        [--repeat 5] [--no-callgrind] [--mode-3-counts] [--modes 1 2 3]

With several --library options each figure is given for each library and as
the ratio of each to the first (e.g. a library built from the tree before a
change, then the one after it). CPU time is the user and system time of the
child process (resource.getrusage), so a loaded machine lengthens it less
than the wall time, but it still moves with the load: quote the load
average (printed before and after) with the figures.
"""

import argparse
import json
import os
import pathlib
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import tomllib

REPO = pathlib.Path(__file__).resolve().parents[1]
EXAMPLES = {1: "open_water_mode1.toml", 2: "ice_cover_mode2.toml", 3: "example.toml"}


def child_cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_year(pondsim, library, description, prefix=()):
    """Runs one year; gives the child's CPU seconds and the summary."""
    before = child_cpu_seconds()
    result = subprocess.run([*prefix, str(pondsim), "run", "--no-report", "--quiet", "--library", str(library),
                             str(description)], capture_output=True, text=True)
    seconds = child_cpu_seconds() - before
    if result.returncode != 0:
        sys.exit(f"{description.name}: pondsim failed ({result.returncode}): {result.stderr.strip()}")
    return seconds, result.stderr


def summary_of(description):
    """The summary.json beside the results file of the description's [output]."""
    with description.open("rb") as f:
        results = tomllib.load(f)["output"]["results"]
    return json.loads((description.parent / results).with_name("summary.json").read_text())


def simulated_years(description):
    """The years a run of the description simulates: its span and its warm-up years."""
    with description.open("rb") as f:
        simulation = tomllib.load(f)["simulation"]
    span = (simulation["stop_h"] - simulation["start_h"]) / 8760.0
    return span * (1 + simulation.get("warmup_years", 0))


def normal_calls(summary):
    return summary["host_iterations_per_step"]["mean"] * summary["steps"]


def type417_instructions(pondsim, library, description, scratch):
    """Instructions inside TYPE417 over the year, and its normal calls."""
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is not installed (Debian package valgrind); or pass --no-callgrind")
    out = scratch / "callgrind.out"
    run_year(pondsim, library, description,
             prefix=("valgrind", "--tool=callgrind", "--toggle-collect=TYPE417", f"--callgrind-out-file={out}"))
    total = None
    for line in out.read_text().splitlines():
        if line.startswith("summary:") or line.startswith("totals:"):
            total = int(line.split()[1])
    if total is None:
        sys.exit(f"{out}: no totals line")
    return total, normal_calls(summary_of(description))


# Functions whose calls mode 3's counts take, by the start of their name as
# callgrind gives it (demangled, without the arguments).
MODE_3_FUNCTIONS = {
    "normal calls": "pond::component::LayeredPond::step",
    "column steps": "pond::column::step",
    "solves": "pond::column::(anonymous namespace)::solve",
}


def callgrind_calls(out):
    """The calls callgrind counted of each function of MODE_3_FUNCTIONS, and the run's total instructions.
    Where a function has overloads that call one another (the column's step without a workspace makes one
    and calls the step with it), the calls of the overload that every call passes through count: the one
    with the most calls."""
    names = {}
    by_name = {}
    total = None
    target = None
    for line in out.read_text().splitlines():
        # Names are compressed: "(id) name" where a function is first named
        # (as a caller, fn=, or as a callee, cfn=), "(id)" after that.
        if line.startswith("fn=") or line.startswith("cfn="):
            ref = line.partition("=")[2]
            name = ref
            if ref.startswith("("):
                number, _, name = ref.partition(")")
                name = name.strip()
                if name:
                    names[number] = name
                name = names.get(number, "")
            if line.startswith("cfn="):
                target = name if any(name.startswith(f + "(") for f in MODE_3_FUNCTIONS.values()) else None
        elif line.startswith("calls=") and target is not None:
            by_name[target] = by_name.get(target, 0) + int(line[6:].split()[0])
            target = None
        elif line.startswith("summary:") or line.startswith("totals:"):
            total = int(line.split()[1])
    calls = {key: max((n for name, n in by_name.items() if name.startswith(f + "(")), default=0)
             for key, f in MODE_3_FUNCTIONS.items()}
    return total, calls


def mode_3_counts(pondsim, library, description, scratch):
    """Mode 3's whole run under callgrind: its instructions, and for the main run (the thread with the
    most column steps; the reference run without flow runs on a thread of its own) host calls a step,
    column steps a normal call and solves a column step."""
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is not installed (Debian package valgrind)")
    out = scratch / "callgrind_mode3.out"
    run_year(pondsim, library, description,
             prefix=("valgrind", "--tool=callgrind", "--separate-threads=yes", f"--callgrind-out-file={out}"))
    threads = [callgrind_calls(path) for path in sorted(scratch.glob("callgrind_mode3.out*"))]
    for path in scratch.glob("callgrind_mode3.out*"):
        path.unlink()
    if not threads:
        sys.exit(f"{out}: callgrind wrote no output")
    total = sum(t for t, _ in threads if t is not None)
    main_total, main_run = max(threads, key=lambda t: t[1]["column steps"])
    summary = summary_of(description)
    line = (f" {total:,} instructions in all, {main_total:,} on the main run's thread"
            f"; host calls a step {summary['host_iterations_per_step']['mean']:.2f}")
    if main_run["normal calls"]:
        line += f"; column steps a normal call {main_run['column steps'] / main_run['normal calls']:.2f}"
    if main_run["column steps"]:
        line += f"; solves a column step {main_run['solves'] / main_run['column steps']:.2f}"
    # The column's StepResult counts its solves itself (StepResult::counters);
    # pondsim does not print them, so the calls of `solve` stand in for them
    # here (a function the compiler could inline, which callgrind would then
    # not count: the figure would read 0).
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pondsim", type=pathlib.Path, default=REPO / "build" / "release" / "app" / "pondsim")
    parser.add_argument("--library", type=pathlib.Path, action="append")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--modes", type=int, nargs="+", default=[1, 2, 3], choices=sorted(EXAMPLES))
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--mode-3-counts", action="store_true")
    args = parser.parse_args()
    libraries = args.library or [REPO / "build" / "release" / "host" / "libtype417.so"]
    for path in [args.pondsim, *libraries]:
        if not path.is_file():
            sys.exit(f"{path}: no such file (build the release preset first)")

    print(f"load average (1 min) before: {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory(prefix="pond_mode_years_") as tmp:
        scratch = pathlib.Path(tmp)
        # The examples name their weather as ../weather/...; their outputs land beside them.
        shutil.copytree(REPO / "examples" / "pondsim", scratch / "pondsim")
        shutil.copytree(REPO / "examples" / "weather", scratch / "weather")
        descriptions = {m: scratch / "pondsim" / EXAMPLES[m] for m in args.modes}

        seconds = {(m, i): [] for m in args.modes for i in range(len(libraries))}
        for _ in range(args.repeat):
            for m in args.modes:
                for i, library in enumerate(libraries):
                    seconds[(m, i)].append(run_year(args.pondsim, library, descriptions[m])[0] /
                                           simulated_years(descriptions[m]))
        median = {k: statistics.median(v) for k, v in seconds.items()}

        print(f"\nCPU seconds a simulated year, median of {args.repeat} (min - max); ratio to mode 1's year"
              + ("; ratio to the first library" if len(libraries) > 1 else ""))
        for i, library in enumerate(libraries):
            print(f"  library {i + 1}: {library}")
            for m in args.modes:
                line = (f"    mode {m} ({EXAMPLES[m]}): {median[(m, i)]:.3f} s "
                        f"({min(seconds[(m, i)]):.3f} - {max(seconds[(m, i)]):.3f})")
                if 1 in args.modes:
                    line += f", x{median[(m, i)] / median[(1, i)]:.2f} mode 1"
                if i > 0:
                    line += f", {median[(m, i)] / median[(m, 0)]:.3f} of library 1"
                print(line)

        if not args.no_callgrind:
            print("\nmode 1's instructions inside TYPE417 a normal call (callgrind), the mode-1 example's year")
            first = None
            for i, library in enumerate(libraries):
                total, calls = type417_instructions(args.pondsim, library, scratch / "pondsim" / EXAMPLES[1], scratch)
                per_call = total / calls
                line = f"  library {i + 1}: {total:,} instructions, {calls:,.0f} normal calls, {per_call:,.0f} a call"
                if first is not None:
                    line += f", {per_call / first:.3f} of library 1"
                first = first or per_call
                print(line)
        if args.mode_3_counts:
            print("\nmode 3's counts (callgrind), the bundled example's whole run (warm-up year and reference run "
                  "included); the calls those of its main run")
            for i, library in enumerate(libraries):
                print(f"  library {i + 1}:" + mode_3_counts(args.pondsim, library, scratch / "pondsim" / EXAMPLES[3], scratch))
    print(f"\nload average (1 min) after: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
