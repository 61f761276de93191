"""A sweep that keeps its hourly results: three coil lengths of the bundled
pond in mode 2 (ice_cover_mode2.toml: a year of a pond loop in Chicago, one
volume under its ice cover), the
temperature of the liquid leaving the coil (output 2, the heat pump's
entering-fluid temperature) and the ice's thickness (output 11) kept hour by
hour in a results store, and plotted: daily means over the year.

    VENV/bin/python python/examples/sweep_hourly.py [--store sweep_store/] [--output sweep_hourly.png]

Run it again with the same store and it runs nothing: every case is in the
store already (stop it with Ctrl-C half-way, and the next run does the rest).
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import pond417  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--store", default=pathlib.Path("sweep_store"), type=pathlib.Path)
    parser.add_argument("--output", default=pathlib.Path("sweep_hourly.png"), type=pathlib.Path)
    args = parser.parse_args()

    cases = [{"pond.circuit_length": m} for m in (75.0, 150.0, 300.0)]  # m of pipe in each of 4 circuits
    table = pond417.sweep(pond417.example("ice_cover_mode2.toml"), cases, keep=["outlet_temperature", "ice_thickness"], store=args.store)
    print(f"{table.attrs['cases_run']} cases run, {table.attrs['cases_from_store']} taken from {args.store}")

    steps = pond417.Store(args.store).steps(cases=table["case"])
    daily = (steps.set_index("time").groupby("pond.circuit_length")[["outlet_temperature", "ice_thickness"]]
             .resample("D").mean())
    fig, (eft, ice) = plt.subplots(2, 1, figsize=(8, 5.5), sharex=True, layout="constrained")
    for length, days in daily.groupby(level=0):
        days = days.droplevel(0)
        eft.plot(days.index, days["outlet_temperature"], label=f"{length:g} m")
        ice.plot(days.index, days["ice_thickness"] * 100.0, label=f"{length:g} m")
    eft.set_ylabel("liquid leaving the coil, °C\n(output 2, daily mean)")
    ice.set_ylabel("ice, cm\n(output 11, daily mean)")
    eft.axhline(0.0, color="black", linewidth=0.6)
    eft.legend(title="circuit length", fontsize=8)
    eft.set_title("Chicago TMY3, the bundled pond in mode 2: 4 circuits, three lengths")
    for ax in (eft, ice):
        ax.grid(True, alpha=0.3)
    fig.savefig(args.output, dpi=110)
    print(f"plot: {args.output}")


if __name__ == "__main__":
    main()
