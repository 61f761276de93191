"""Speed of the Python package pond417 (the C++ side is in pond_bench):

  cases per second for one-year hourly cases of ice_cover_mode2.toml (the
  building's load closed round the loop), the circuit length varied:
    one process        sweep(processes=1): every case in this process
    local cores        sweep(): one worker process per core
    local threads      sweep(threads=cores): one thread per core in this process
    local Dask         sweep(client=...): a dask-scheduler and one dask-worker
                       process per core (--nthreads 1) on 127.0.0.1
    a store          sweep(store=..., keep=[3 columns]) on the local cores
  and the overhead of run() over the CLI for one year: `pondsim run` of the
  example (a process of its own, report included) against pond417.run() of it.

    VENV/bin/python bench/python_sweep_bench.py \
        [--cases 64] [--pondsim build/release/app/pondsim] [--no-dask] [--description FILE] [--run-only]

Each figure is the best of --repeat runs (default 3). --run-only measures
run() against the CLI alone. The machine's load average (1 min) is printed
before and after, to be quoted with the figures: on a shared machine they
move with it.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import pond417

REPO = pathlib.Path(__file__).resolve().parents[1]
# The bundled pond in mode 2 (the layered bundled example costs some five times more a year).
EXAMPLE = REPO / "examples" / "pondsim" / "ice_cover_mode2.toml"


def best(seconds_of, repeat):
    return min(seconds_of() for _ in range(repeat))


def timed(f):
    def run():
        started = time.perf_counter()
        f()
        return time.perf_counter() - started
    return run


def cases(n):
    return [{"pond.circuit_length": 60.0 + 240.0 * i / max(n - 1, 1)} for i in range(n)]


def start_dask(folder, workers):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
    file = folder / "scheduler.json"
    # This interpreter's scheduler and workers: they import the pond417 it imports.
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                               "--port", "0", "--no-dashboard", "--scheduler-file", str(file)], **quiet)]
    while not file.exists():
        time.sleep(0.1)
    procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(file),
                                   "--host", "127.0.0.1",
                                   "--nworkers", str(workers), "--nthreads", "1", "--no-dashboard"], **quiet))
    from dask.distributed import Client
    client = Client(scheduler_file=str(file), timeout=60)
    client.wait_for_workers(workers, timeout=120)
    return client, procs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cases", type=int, default=64)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--pondsim", type=pathlib.Path, default=REPO / "build" / "release" / "app" / "pondsim")
    parser.add_argument("--no-dask", action="store_true")
    parser.add_argument("--description", type=pathlib.Path, default=EXAMPLE,
                        help="the description of the cases (default: ice_cover_mode2.toml)")
    parser.add_argument("--run-only", action="store_true", help="only run() against the CLI")
    args = parser.parse_args()
    example = args.description.resolve()
    cores = len(os.sched_getaffinity(0))
    print(f"{cores} cores, load average {os.getloadavg()[0]:.1f}; one-year hourly cases of {example.name}")
    if not args.run_only:
        sweeps(example, cores, args)
    run_against_cli(example, args)
    print(f"load average at the end {os.getloadavg()[0]:.1f}")


def sweeps(example, cores, args):
    one = best(timed(lambda: pond417.sweep(example, cases(8), processes=1)), args.repeat)
    print(f"one process:  {8 / one:6.2f} cases/s  ({one / 8 * 1000:.0f} ms a case)")
    local = best(timed(lambda: pond417.sweep(example, cases(args.cases))), args.repeat)
    print(f"local cores:  {args.cases / local:6.2f} cases/s  ({args.cases} cases in {local:.2f} s, "
          "worker start-up included)")
    # What the cores give of cores x one process's throughput, in this run.
    print(f"local cores against {cores} x one process: {(args.cases / local) / (cores * 8 / one) * 100:.0f} %")
    threaded = best(timed(lambda: pond417.sweep(example, cases(args.cases), threads=cores, progress=False)),
                    args.repeat)
    print(f"local threads: {args.cases / threaded:6.2f} cases/s  ({args.cases} cases in {threaded:.2f} s)")
    print(f"local threads against {cores} x one process: {(args.cases / threaded) / (cores * 8 / one) * 100:.0f} %")
    with tempfile.TemporaryDirectory() as folder:
        counter = iter(range(10**6))
        stored = best(timed(lambda: pond417.sweep(
            example, cases(args.cases), progress=False, store=pathlib.Path(folder) / str(next(counter)),
            keep=["pond_temperature", "outlet_temperature", "fluid_heat_rate"])), args.repeat)
        print(f"local cores, a store keeping 3 hourly columns: {args.cases / stored:6.2f} cases/s  "
              f"({(stored - local) / args.cases * 1000:+.1f} ms a case)")
    if not args.no_dask:
        with tempfile.TemporaryDirectory() as folder:
            client, procs = start_dask(pathlib.Path(folder), cores)
            try:
                pond417.sweep(example, cases(cores), client=client)  # workers import the package, read the weather
                dask = best(timed(lambda: pond417.sweep(example, cases(args.cases), client=client)), args.repeat)
                print(f"local Dask:   {args.cases / dask:6.2f} cases/s  ({args.cases} cases in {dask:.2f} s, "
                      f"{cores} workers warm)")
            finally:
                client.close()
                for p in reversed(procs):
                    p.terminate()
                    p.wait()


def run_against_cli(example, args):
    with tempfile.TemporaryDirectory() as folder:
        text = example.read_text().replace('file = "../weather/', f'file = "{example.parent.parent}/weather/')
        copy = pathlib.Path(folder) / "example.toml"
        copy.write_text(text)
        cli = best(timed(lambda: subprocess.run([str(args.pondsim), "run", "-q", str(copy)], check=True)),
                   args.repeat)
        first = subprocess.run(
            [sys.executable, "-c", "import pathlib, sys, time, pond417; t = time.perf_counter(); "
             f"pond417.run({str(copy)!r}).write(pathlib.Path({folder!r}) / 'first'); "
             "print(time.perf_counter() - t)"],
            check=True, capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        cold = float(first.stdout)
        pond417.run(copy)  # the library and the weather in memory, as in any session after its first run
        py = best(timed(lambda: pond417.run(copy).write(pathlib.Path(folder) / "py")), args.repeat)
        steps = best(timed(lambda: pond417.run(copy).steps), args.repeat)
    print(f"pondsim run (a process, report included): {cli * 1000:.0f} ms")
    print(f"pond417.run().write(), first run of a process: {cold * 1000:.0f} ms ({(cold - cli) * 1000:+.0f} ms)")
    print(f"pond417.run().write(), later runs:             {py * 1000:.0f} ms ({(py - cli) * 1000:+.0f} ms)")
    print(f"pond417.run().steps, later runs:               {steps * 1000:.0f} ms")


if __name__ == "__main__":
    main()
