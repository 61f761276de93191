"""Gallery: a sizing. The shortest coil of four circuits that keeps the heat
pump's entering-fluid temperature (EFT, the coil's outlet) from -2 to 35 degC
in every hour of a Chicago year after a warm-up year, for the bundled pond in
mode 2 (ice_cover_mode2.toml, its laminar coil allowed) at three pond areas: `pondsim size` with
`pond_areas` in the description's [size] section, its sizing.json read back
and its feasible frontier plotted.

    VENV/bin/python python/examples/gallery/sizing.py [--output FOLDER] [--pondsim PONDSIM]

Needs pondsim (build/release/app/pondsim of the sources; default: the one on
the PATH). Writes the description (sizing.toml), pondsim's files
(pondsim_ice_cover/) and frontier.png into FOLDER (default: the current
folder), and prints the figures docs/gallery.md quotes
(python/tests/test_gallery.py runs it).
"""

import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tomllib

import pond417
import pond417.plot

AREAS_M2 = (150.0, 600.0, 1200.0)
JOBS = 4  # designs simulated at once (the answer is the same on any number)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=pathlib.Path("."), type=pathlib.Path)
    parser.add_argument("--pondsim", default=shutil.which("pondsim"), type=lambda p: str(pathlib.Path(p).resolve()))
    args = parser.parse_args()
    if not args.pondsim:
        sys.exit("sizing.py: no pondsim on the PATH; give --pondsim build/release/app/pondsim")
    args.output.mkdir(parents=True, exist_ok=True)

    # The example as it is, its weather file named absolutely and the areas
    # added to its [size] section (the last one of the file).
    example = pond417.example("ice_cover_mode2.toml")
    text = example.read_text()
    weather = tomllib.loads(text)["weather"]["file"]
    text = text.replace(json.dumps(weather), json.dumps(str((example.parent / weather).resolve())))
    # Its four circuits of 32 mm at 30 % run laminar all winter: allowed here
    # (min_reynolds = 0), the laminar what-if of docs/sizing.md.
    text += f"pond_areas = [{', '.join(f'{a:.1f}' for a in AREAS_M2)}]\njobs = {JOBS}\nmin_reynolds = 0\n"
    description = args.output / "sizing.toml"
    description.write_text(text)

    done = subprocess.run([args.pondsim, "size", "--quiet", "--no-report", description.name],
                          cwd=args.output, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"pondsim size failed (exit {done.returncode}): {done.stderr.strip()}")
    sizing = json.loads((args.output / "pondsim_ice_cover" / "sizing.json").read_text())

    print("pond area, m2  coil                    pipe, m  EFT lowest, degC  designs  confirmed")
    for p in sizing["frontier"]:
        coil = f"{p['circuit_count']} circuits of {p['circuit_length_m']:.1f} m"
        print(f"{p['pond_area_m2']:13.0f}  {coil:22}  {p['coil_length_m']:7.1f}  {p['eft_min_c']:16.2f}  "
              f"{p['designs']:7d}  {p['confirmed']}")
    print(f"the answer: {sizing['verdict']}")

    ax = pond417.plot.frontier(sizing)
    ax.set_title("Ice-cover pond (mode 2), Chicago TMY3: the coil each pond area needs")
    ax.figure.savefig(args.output / "frontier.png", dpi=100)
    print("plot: frontier.png")


if __name__ == "__main__":
    main()
