"""How long must the coil be? A sweep of the circuit length (parameter 10,
CIRCUIT_LENGTH) of the bundled pond in mode 2 (ice_cover_mode2.toml), a year of a pond loop in Chicago,
and a plot of the lowest temperature of the liquid entering the coil (input
8, the heat pump's source in winter) against that length.

    VENV/bin/python python/examples/sweep_coil_length.py [--output coil_length.png]
                                                 [--processes N] [--scheduler ADDRESS]

With --scheduler the cases run on that dask.distributed cluster (its workers
started with --nthreads 1); otherwise on the local cores. The plot is
pond417.plot's (the plot extra: pip install '.[plot]', or '.[all]').
"""

import argparse
import pathlib

import pond417
import pond417.plot

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", default=pond417.example("ice_cover_mode2.toml"), type=pathlib.Path,
                        help="the description swept (default: the bundled pond in mode 2 with its ice cover; "
                             "the bundled example, mode 3, takes some five times longer)")
    parser.add_argument("--output", default=pathlib.Path("coil_length.png"), type=pathlib.Path)
    parser.add_argument("--processes", type=int, default=None, help="local worker processes (default: all cores)")
    parser.add_argument("--scheduler", help="address of a dask.distributed scheduler, e.g. tcp://127.0.0.1:8786")
    args = parser.parse_args()

    lengths = [float(m) for m in range(40, 301, 10)]  # m of pipe in each of the four circuits
    cases = [{"pond.circuit_length": length} for length in lengths]
    client = None
    if args.scheduler:
        from dask.distributed import Client

        client = Client(args.scheduler)
    table = pond417.sweep(args.description, cases, client=client, processes=args.processes)
    failed = table[table["error"].notna()]
    for length, error in zip(failed["pond.circuit_length"], failed["error"]):
        print(f"circuit length {length} m: {error}")
    ok = table[table["error"].isna()]

    ax = pond417.plot.sweep(table, "pond.circuit_length", ["inlet_temperature_c.min", "pond_temperature_c.min"])
    ax.axhline(0.0, color="black", linewidth=0.8)
    ax.set_ylabel("the year's lowest, °C")
    ax.set_title("Liquid entering the coil: the year's lowest, Chicago TMY3")
    ax.annotate("mode 2: under its ice the pond stays at 0 °C; the liquid, an antifreeze, goes below",
                (0.01, 0.02), xycoords="axes fraction", fontsize=8, color="grey")
    ax.figure.savefig(args.output, dpi=120)
    print(f"{len(ok)} cases on {table.attrs['workers']} worker processes; plot: {args.output}")


if __name__ == "__main__":
    main()
