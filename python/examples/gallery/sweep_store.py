"""Gallery: a sweep with a store. The circuit length (parameter 10) of the
bundled pond in mode 2 (ice_cover_mode2.toml, one volume under its ice, a
Chicago year) from 75 m to 300 m, the liquid leaving the coil and the ice kept
hour by hour in a results store; the same sweep again takes every case from
the store; the year's lowest EFT against the length, and the kept hours.

    VENV/bin/python python/examples/gallery/sweep_store.py [--output FOLDER]

Writes the store (FOLDER/store/), sweep.png and sweep_hours.png into FOLDER
(default: the current folder) and prints the figures docs/gallery.md quotes
(python/tests/test_gallery.py runs it). Needs pyarrow (the store extra).
"""

import argparse
import os
import pathlib
import shutil

import pond417
import pond417.plot


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=pathlib.Path("."), type=pathlib.Path)
    args = parser.parse_args()
    store = args.output / "store"
    shutil.rmtree(store, ignore_errors=True)  # the gallery's run starts from an empty store

    base = pond417.example("ice_cover_mode2.toml")
    cases = [{"pond.circuit_length": m} for m in (75.0, 100.0, 150.0, 200.0, 300.0)]
    keep = ["outlet_temperature", "ice_thickness"]
    threads = len(os.sched_getaffinity(0))  # the cases on threads of this process
    table = pond417.sweep(base, cases, threads=threads, store=store, keep=keep, progress=False)
    print(f"first sweep: {table.attrs['cases_run']} cases run, {table.attrs['cases_from_store']} from the store")
    again = pond417.sweep(base, cases, threads=threads, store=store, keep=keep, progress=False)
    print(f"same sweep again: {again.attrs['cases_run']} cases run, {again.attrs['cases_from_store']} from the store")
    same = again.equals(table)
    print(f"the two tables equal: {same}")

    print("circuit length, m  EFT lowest, degC  pond lowest, degC  thickest ice, m  heat extracted, kWh")
    for _, row in table.iterrows():
        print(f"{row['pond.circuit_length']:17.0f}  {row['outlet_temperature_c.min']:16.2f}  "
              f"{row['pond_temperature_c.min']:17.2f}  {row['ice.max_thickness_m']:15.3f}  "
              f"{row['heat_extracted_kwh']:18.1f}")

    ax = pond417.plot.sweep(table, "pond.circuit_length", ["outlet_temperature_c.min", "inlet_temperature_c.min"])
    ax.axhline(-2.0, color="tab:red", linewidth=0.8, linestyle="--")
    ax.set_ylabel("the year's lowest, °C")
    ax.set_title("Ice-cover pond (mode 2), Chicago TMY3: the coil's liquid, coldest hour")
    ax.figure.savefig(args.output / "sweep.png", dpi=100)

    steps = pond417.Store(store).steps(cases=table["case"])
    print(f"kept hours: {len(steps)} rows, {steps['case'].nunique()} cases, columns {', '.join(keep)}")
    fig = pond417.plot.year(steps, ["outlet_temperature"], by="pond.circuit_length")
    fig.suptitle("The liquid leaving the coil and the ice, daily means of the kept hours")
    fig.savefig(args.output / "sweep_hours.png", dpi=100)
    print("plots: sweep.png, sweep_hours.png")


if __name__ == "__main__":
    main()
