"""A sweep that keeps its hourly results: three coil lengths of the bundled
pond in mode 2 (ice_cover_mode2.toml: a year of a pond loop in Chicago, one
volume under its ice cover), the
temperature of the liquid leaving the coil (output 2, the heat pump's
entering-fluid temperature) and the ice's thickness (output 11) kept hour by
hour in a results store, and plotted: daily means over the year.

    VENV/bin/python python/examples/sweep_hourly.py [--store sweep_store/] [--output sweep_hourly.png]

Run it again with the same store and it runs nothing: every case is in the
store already (stop it with Ctrl-C half-way, and the next run does the rest).
Needs the store and plot extras (pyarrow, matplotlib: pip install '.[all]').
"""

import argparse
import pathlib

import pond417
import pond417.plot


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--store", default=pathlib.Path("sweep_store"), type=pathlib.Path)
    parser.add_argument("--output", default=pathlib.Path("sweep_hourly.png"), type=pathlib.Path)
    args = parser.parse_args()

    cases = [{"pond.circuit_length": m} for m in (75.0, 150.0, 300.0)]  # m of pipe in each of 4 circuits
    table = pond417.sweep(pond417.example("ice_cover_mode2.toml"), cases, keep=["outlet_temperature", "ice_thickness"], store=args.store)
    print(f"{table.attrs['cases_run']} cases run, {table.attrs['cases_from_store']} taken from {args.store}")

    steps = pond417.Store(args.store).steps(cases=table["case"])
    fig = pond417.plot.year(steps, ["outlet_temperature"], by="pond.circuit_length")  # daily means
    fig.suptitle("Chicago TMY3, the bundled pond in mode 2: 4 circuits, three lengths")
    fig.savefig(args.output, dpi=110)
    print(f"plot: {args.output}")


if __name__ == "__main__":
    main()
