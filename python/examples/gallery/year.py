"""Gallery: a year of the bundled pond (mode 3, the layered pond, a typical
Chicago year in hourly steps): the water, the liquid entering and leaving the
coil, the ice and the snow on it, as daily means, and the year month by month.

    VENV/bin/python python/examples/gallery/year.py [--output FOLDER]

Writes year.png into FOLDER (default: the current folder) and prints the
figures docs/gallery.md quotes (python/tests/test_gallery.py runs it).
"""

import argparse
import pathlib

import pandas as pd

import pond417
import pond417.plot


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=pathlib.Path("."), type=pathlib.Path)
    args = parser.parse_args()
    args.output.mkdir(parents=True, exist_ok=True)

    r = pond417.run(pond417.example())
    fig = pond417.plot.year(r)
    fig.suptitle("The bundled pond (mode 3), Chicago TMY3: daily means")
    fig.savefig(args.output / "year.png", dpi=100)

    # Each row belongs to the month in which its step began (the step ending
    # Jan 1 00:00 of the next year is December's last).
    steps = r.steps.set_axis(r.steps.index - pd.Timedelta(hours=r.summary["step_h"]))
    months = steps.groupby(steps.index.month)
    print("month  pond, degC  bottom, degC  EFT lowest, degC  ice thickest, m  heat extracted, kWh")
    extracted = (-steps["fluid_heat_rate"]).clip(lower=0.0) / 3600.0 * r.summary["step_h"]  # kJ/h to kWh
    for month, rows in months:
        print(f"{rows.index[0]:%b}    "
              f"{rows['pond_temperature'].mean():10.2f}  {rows['bottom_water_temperature'].mean():12.2f}  "
              f"{rows['outlet_temperature'].min():16.2f}  {rows['ice_thickness'].max():15.3f}  "
              f"{extracted[rows.index].sum():18.1f}")
    s = r.summary
    print(f"the year: heat extracted {s['heat_extracted_kwh']:.1f} kWh, rejected {s['heat_rejected_kwh']:.1f} kWh; "
          f"EFT {s['outlet_temperature_c']['min']:.2f} to {s['outlet_temperature_c']['max']:.2f} degC; "
          f"thickest ice {s['ice']['max_thickness_m']:.3f} m")
    print("plot: year.png")


if __name__ == "__main__":
    main()
