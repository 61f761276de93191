#!/usr/bin/env python3
"""Snow on the ice from monthly snowfall normals, for a weather file without
precipitation (typical meteorological years mostly have none).

A layered description (mode 3) with an EPW weather file is run once as it is;
its results, which carry the unit's weather inputs 1 to 7 of every step,
become a CSV weather file with a snowfall column (input 10) added: each
month's normal snowfall, turned into water at a snow-to-liquid ratio, falls
evenly over that month's overcast hours (total sky cover of 9 tenths or more)
at or below 1 degC (over its hours at or below 1 degC when none is overcast;
a month with no such hour is named, its snow left out). The description is
run again on that file: with the
EPW file's own snowfall (which must give the first run's figures: the same
inputs), without snow, and with the snow of the normals; the last three
summaries are set side by side.

    examples/pondsim/snow_from_normals.py DESCRIPTION.toml NORMALS [--ratio 10]
        [--pondsim build/release/app/pondsim] [--folder snow_runs]

NORMALS: twelve monthly snowfalls, January first, in inches (as climate
normals give them), comma-separated; for Minneapolis-St. Paul the State
Climatology Office's 1981-2010 averages:
    12.1,7.8,10.2,2.5,0,0,0,0,0,0.6,9.3,11.5
The description's [weather] file must be an EPW file; its [output] results
and interval are replaced (hourly rows into --folder).
"""

import argparse
import csv
import json
import pathlib
import subprocess
import sys
import tomllib

REPO = pathlib.Path(__file__).resolve().parents[2]
WEATHER_COLUMNS = ["air_temperature", "air_humidity_ratio", "sky_temperature", "wind_speed", "wind_direction",
                   "solar_radiation", "incidence_angle"]
MM_PER_INCH = 25.4
# EPW data rows: field 2 the month, 7 the dry-bulb temperature (degC), 23 the
# total sky cover (tenths).
EPW_MONTH, EPW_AIR_C, EPW_SKY_COVER = 1, 6, 22
SNOW_AIR_C = 1.0
OVERCAST_TENTHS = 9.0


def toml_value(value) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, list):
        return "[" + ", ".join(toml_value(v) for v in value) + "]"
    return repr(value)


def toml_text(table: dict, prefix: str = "") -> str:
    """A description as TOML (the few types descriptions use)."""
    lines, subtables = [], []
    for key, value in table.items():
        if isinstance(value, dict):
            subtables.append((key, value))
        else:
            lines.append(f"{key} = {toml_value(value)}")
    text = "\n".join(lines) + ("\n" if lines else "")
    for key, value in subtables:
        name = f"{prefix}{key}"
        text += f"\n[{name}]\n" + toml_text(value, name + ".")
    return text


def epw_header(path: pathlib.Path) -> tuple[float, float]:
    """(latitude deg, elevation m) from an EPW file's LOCATION line."""
    fields = path.read_text(encoding="latin-1").splitlines()[0].split(",")
    return float(fields[6]), float(fields[9])


def snowfall_mm_h(epw: pathlib.Path, normals_in: list[float], ratio: float) -> tuple[list[float], list[str]]:
    """Input 10 for each hour of the EPW year (mm of water per hour), and a
    note for each month whose snow found no hour to fall in. A month without
    an overcast hour at or below 1 degC takes its cold hours, whatever the
    sky."""
    rows = [line.split(",") for line in epw.read_text(encoding="latin-1").splitlines()[8:] if line]
    months = [int(r[EPW_MONTH]) for r in rows]
    cold = [float(r[EPW_AIR_C]) <= SNOW_AIR_C for r in rows]
    overcast = [c and float(r[EPW_SKY_COVER]) >= OVERCAST_TENTHS for c, r in zip(cold, rows)]
    hours_of = {}
    notes = []
    for month in range(1, 13):
        if normals_in[month - 1] <= 0:
            continue
        chosen = [k for k, m in enumerate(months) if m == month and overcast[k]] or \
                 [k for k, m in enumerate(months) if m == month and cold[k]]
        if chosen:
            hours_of[month] = set(chosen)
        else:
            notes.append(f"month {month}: no hour at or below {SNOW_AIR_C:g} degC in {epw.name}; its "
                         f"{normals_in[month - 1]:g} in of snow are left out")
    rates = []
    for k, month in enumerate(months):
        chosen = hours_of.get(month, ())
        water_mm = normals_in[month - 1] * MM_PER_INCH / ratio
        rates.append(water_mm / len(chosen) if k in chosen else 0.0)
    return rates, notes


def run(pondsim: pathlib.Path, description: dict, folder: pathlib.Path, name: str) -> dict:
    folder.mkdir(parents=True, exist_ok=True)
    description = json.loads(json.dumps(description))
    description["output"] = {"results": str(folder / f"{name}.csv"), "interval_h": 1.0}
    description.pop("size", None)
    file = folder / f"{name}.toml"
    file.write_text(toml_text(description))
    subprocess.run([str(pondsim), "run", "-q", "--no-report", str(file)], check=True)
    return json.loads((folder / "summary.json").read_text())


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("description", type=pathlib.Path)
    parser.add_argument("normals", help="twelve monthly snowfalls in inches, January first, comma-separated")
    parser.add_argument("--ratio", type=float, default=10.0, help="snow-to-liquid ratio (default 10)")
    parser.add_argument("--pondsim", type=pathlib.Path, default=REPO / "build" / "release" / "app" / "pondsim")
    parser.add_argument("--folder", type=pathlib.Path, default=pathlib.Path("snow_runs"))
    args = parser.parse_args()
    normals = [float(v) for v in args.normals.split(",")]
    if len(normals) != 12 or any(v < 0 for v in normals):
        parser.error(f"NORMALS: twelve snowfalls of 0 or more, not {args.normals!r}")
    if args.ratio <= 0:
        parser.error(f"--ratio must be above 0, not {args.ratio}")

    with open(args.description, "rb") as f:
        description = tomllib.load(f)
    weather = description["weather"]
    epw = (args.description.parent / weather["file"]).resolve()
    if epw.suffix.lower() != ".epw":
        parser.error(f"{args.description}: [weather] file must be an EPW file, not {epw.name}")
    latitude, elevation = epw_header(epw)
    weather["file"] = str(epw)
    folder = args.folder.resolve()

    as_given = run(args.pondsim, description, folder / "epw", "results")
    with open(folder / "epw" / "results.csv", newline="") as f:
        steps = list(csv.DictReader(f))
    snow, notes = snowfall_mm_h(epw, normals, args.ratio)
    if len(steps) % len(snow) != 0:
        parser.error(f"{args.description}: the run must take whole years of hourly steps")
    table = folder / "weather_with_snow.csv"
    with open(table, "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["time_h", *WEATHER_COLUMNS, "snowfall_epw", "snowfall_normals"])
        for k, step in enumerate(steps):
            out.writerow([step["time_h"], *(step[c] for c in WEATHER_COLUMNS), step["snowfall"],
                          repr(snow[k % len(snow)])])

    pond = description["pond"]
    pond.setdefault("site_latitude", latitude)
    pond.setdefault("site_elevation", elevation)
    description["weather"] = {"file": str(table), "format": "csv", "columns": {"snowfall": "snowfall_epw"}}
    again = run(args.pondsim, description, folder / "csv_epw_snow", "results")
    differ = [k for k in ("heat_extracted_kwh", "ground_heat_kwh", "ice", "pond_temperature_c") if again[k] != as_given[k]]
    if differ:
        print(f"the CSV of the EPW run's inputs does not give its figures: {', '.join(differ)} differ", file=sys.stderr)
        return 1
    del description["weather"]["columns"]
    bare = run(args.pondsim, description, folder / "csv", "results")
    description["weather"]["columns"] = {"snowfall": "snowfall_normals"}
    snowy = run(args.pondsim, description, folder / "csv_snow", "results")

    print(f"snowfall: {sum(snow):.1f} mm of water a year ({sum(normals):.1f} in of snow at {args.ratio:g}:1), "
          f"in {sum(1 for s in snow if s > 0)} hours")
    for note in notes:
        print(f"note: {note}")
    figures = [("thickest ice, m", ("ice", "max_thickness_m")), ("days with ice", ("ice", "cover_days")),
               ("ice-off", ("ice", "ice_off_date")), ("ice-on", ("ice", "ice_on_date")),
               ("snow cover, days", ("ice", "snow_cover_days")),
               ("bottom water at ice-on, degC", ("ice", "bottom_water_at_ice_on_c")),
               ("coil outlet lowest, degC", ("outlet_temperature_c", "min")),
               ("heat from the ground, kWh", ("ground_heat_kwh",))]
    print(f"{'':32} {'EPW':>12} {'no snow':>14} {'normals':>12}")
    for label, path in figures:
        cells = []
        for summary in (as_given, bare, snowy):
            value = summary
            for key in path:
                value = value.get(key) if isinstance(value, dict) else None
            cells.append(f"{value:.3f}" if isinstance(value, float) else str(value))
        print(f"{label:32} {cells[0]:>12} {cells[1]:>14} {cells[2]:>12}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
