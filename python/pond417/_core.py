"""Runs of a description (run, Result) and the component alone (Unit).

Everything numerical happens in C++ (pond417._native): the simulator library
runs the description through the component library libtype417.so and the
stand-in kernel exactly as pondsim does. This module turns descriptions given
as paths, TOML texts or dictionaries into what the extension takes, and its
results into pandas objects.

Every run has a stand-in kernel of its own and every Unit is the component's
own object, and the GIL is released while C++ runs: runs and units on several
threads of one process go side by side. A Unit answers any thread (one call
at a time).
"""

from __future__ import annotations

import json
import math
import numbers
import os
import pathlib
from collections.abc import Mapping, Sequence
from typing import Any, Union

import numpy as np
import pandas as pd

from . import _native

_PACKAGE_DIR = pathlib.Path(__file__).resolve().parent

HOURS_PER_YEAR = 8760.0
# Hour of the year at which Mar 1 begins in a year without Feb 29.
MARCH_FIRST_H = 59 * 24.0
# The name a description given as TOML text or as a dictionary has in messages.
TEXT_NAME = "<toml text>"
TABLE_NAME = "<dict>"
# The name a Unit's parameters have in messages.
UNIT_NAME = "Unit"
# The years a DatetimeIndex of nanoseconds holds, with room for runs of several years.
YEARS = range(1678, 2200)

PathLike = Union[str, "os.PathLike[str]"]
# A description: a file's path, its TOML text, or its tables as a dict.
Description = Union[PathLike, Mapping[str, Any]]


def component_library() -> pathlib.Path:
    """The component library the package runs: POND_TYPE417_LIBRARY when set
    (as for pondsim), else the copy inside the package."""
    env = os.environ.get("POND_TYPE417_LIBRARY")
    return pathlib.Path(env) if env else _PACKAGE_DIR / "libtype417.so"


def example(name: str = "example.toml") -> pathlib.Path:
    """The path of a bundled example description: "example.toml" (the pond of
    pondsim's bundled example, mode 3, the layered pond, a year in Chicago),
    "ice_cover_mode2.toml" (the same pond in mode 2, one volume under its
    ice), "open_water_mode1.toml" (the same pond in mode 1) or
    "two_ponds.toml" (two smaller ponds in one loop, in parallel). The package holds
    them with the weather file they name, so `pond417.run(pond417.example())`
    works from any folder."""
    if not isinstance(name, str):
        raise TypeError(f"example(): name must be a str, not {type(name).__name__}")
    folder = _PACKAGE_DIR / "examples" / "pondsim"
    path = folder / name
    if pathlib.PurePath(name).name != name or not path.is_file():
        known = sorted(p.name for p in folder.glob("*.toml"))
        raise ValueError(f"example(): no bundled example {name!r}; the examples are: {', '.join(known)}")
    return path


def check_type(where: str, name: str, value, types, expected: str) -> None:
    """TypeError naming the argument and the type it takes, unless `value` is one of `types`."""
    if not isinstance(value, types) or (isinstance(value, bool) and bool not in _as_tuple(types)):
        raise TypeError(f"{where}: {name} must be {expected}, not {type(value).__name__} ({_short(value)})")


def _as_tuple(types) -> tuple:
    return types if isinstance(types, tuple) else (types,)


def _short(value, limit: int = 60) -> str:
    text = repr(value)
    return text if len(text) <= limit else text[:limit - 3] + "..."


# ---------------------------------------------------------------------------
# Descriptions


def description_source(description: Description, folder: PathLike | None = None) -> tuple[str, Any, str, str]:
    """(kind, payload, name, folder) of a description for the extension.

    A mapping is a description as nested dictionaries (the TOML file's tables);
    a str holding a line end is TOML text; any other str or os.PathLike is the
    path of a description file. Relative paths inside a text or a dictionary
    are taken from `folder` (default: the current folder); inside a file, from
    the file's folder.
    """
    if folder is not None:
        check_type("folder", "folder", folder, (str, os.PathLike), "a path (str or os.PathLike) or None")
    base = os.fspath(folder) if folder is not None else os.getcwd()
    if isinstance(description, Mapping):
        return "table", dict(description), TABLE_NAME, base
    if isinstance(description, str) and "\n" in description:
        return "text", description, TEXT_NAME, base
    if isinstance(description, (str, os.PathLike)):
        return "file", os.fspath(description), os.fspath(description), base
    raise TypeError(
        "a description is a path, a TOML text or a dict of its tables, not "
        f"{type(description).__name__}")


def portable_source(description: Description, folder: PathLike | None = None) -> tuple[str, Any, str, str]:
    """description_source() with a file read here into its text, named and
    placed as the file: for work sent to other processes, which then need only
    the input files it names (at the same paths)."""
    kind, payload, name, base = description_source(description, folder)
    if kind != "file":
        return kind, payload, name, os.path.abspath(base)
    path = pathlib.Path(payload)
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise _native.DescriptionError(
            f"{payload}: cannot open the description file ({e.strerror})") from None
    return "text", text, name, str(path.absolute().parent)


def nest(overrides: Mapping[str, Any], name: str = TABLE_NAME, _prefix: str = "",
         _open: Mapping[int, str] | None = None) -> dict:
    """Overrides as nested tables: dotted keys ("pond.circuit_length") split,
    tables merged key by key. `name` names the description in messages; a
    table that contains itself is a DescriptionError naming its dotted key."""
    here = _prefix.rstrip(".") or "the overrides"
    _open = dict(_open or {})
    if id(overrides) in _open:
        raise _native.DescriptionError(
            f"{name}: {here} is {_open[id(overrides)]} again (a dict that contains itself has no TOML form)")
    _open[id(overrides)] = here
    nested: dict = {}
    for key, value in overrides.items():
        if not isinstance(key, str):
            raise _native.DescriptionError(f"{name}: the key {key!r} of {here} must be a string, "
                                           f"but is {type(key).__name__}")
        dotted = _prefix + key
        parts = key.split(".")
        table = nested
        for part in parts[:-1]:
            table = table.setdefault(part, {})
            if not isinstance(table, dict):
                raise _native.DescriptionError(f"{name}: {dotted} sets a key inside a value that is not a table")
        last = parts[-1]
        if isinstance(value, Mapping):
            merged = table.setdefault(last, {})
            if not isinstance(merged, dict):
                raise _native.DescriptionError(f"{name}: {dotted} is given both as a value and as a table")
            for k, v in nest(value, name, dotted + ".", _open).items():
                if isinstance(v, dict) and isinstance(merged.get(k), dict):
                    merged[k].update(v)
                else:
                    merged[k] = v
        else:
            table[last] = value
    return nested


# ---------------------------------------------------------------------------
# Results


def units_of_columns() -> dict[str, str]:
    """The unit of every step column by its name (time_h, the outputs, the inputs, load_w)."""
    units = {"time_h": "h", "load_w": "W"}
    for q in _native.outputs() + _native.inputs():
        units[q["key"]] = q["unit"]
    return units


def step_end_times(time_h, year: int) -> pd.DatetimeIndex:
    """The end of each step as a date and time, from hours of the simulation.

    The hours follow a 365-day calendar starting Jan 1 00:00 of `year`; a run
    past 8760 h repeats the weather year, dated in the years after. In a leap
    year Feb 29 is skipped after its first instant, as the weather skips it:
    the hour ending Mar 1 01:00 is hour 1417 in every year.
    """
    hours = np.asarray(time_h, dtype=float)
    repeat = np.maximum(np.ceil(hours / HOURS_PER_YEAR) - 1.0, 0.0)
    in_year = hours - repeat * HOURS_PER_YEAR
    years = year + repeat.astype(np.int64)
    leap = (years % 4 == 0) & ((years % 100 != 0) | (years % 400 == 0))
    in_year = in_year + np.where(leap & (in_year > MARCH_FIRST_H), 24.0, 0.0)
    starts = (years - 1970).astype("datetime64[Y]").astype("datetime64[ns]")
    offsets = np.rint(in_year * 3.6e12).astype(np.int64).astype("timedelta64[ns]")
    return pd.DatetimeIndex(starts + offsets, name="time")


def summary_columns(summary: Mapping[str, Any]) -> dict:
    """A run's summary as the columns of a sweep's table (and of a store's
    cases): each figure by its key, a nested one as "key.part"
    ("pond_temperature_c.min"), then "warnings" (a list)."""
    columns: dict = {}
    for key, value in summary.items():
        if key == "ponds":
            # A loop of several ponds: each pond's figures as the loop's are
            # ("ponds.north.heat_extracted_kwh").
            for pond, figures in value.items():
                columns.update({f"ponds.{pond}.{k}": v for k, v in summary_columns(figures).items() if k != "warnings"})
        elif isinstance(value, Mapping):
            for part, v in value.items():
                columns[f"{key}.{part}"] = v
        elif key != "warnings":
            columns[key] = value
    columns["warnings"] = list(summary.get("warnings", []))
    return columns


class Result:
    """What one run produced.

    steps    DataFrame: one row per output interval, the columns of pondsim's
             results.csv with the same 64-bit values, indexed by the end of
             the step as a date and time (see `year`); `steps.attrs["units"]`
             gives the unit of each column
    summary  dict: the figures of pondsim's summary.json
    year     the year of the index: an actual-year weather file's own, else
             (a typical-year file, CSV weather) 2001, unless run(year=...)
    notes    what the run had to say beyond the summary (e.g. no report)
    """

    def __init__(self, raw: dict, year: int | None):
        self._raw = raw
        self.name: str = raw["name"]
        self.year: int = int(year if year is not None else raw["calendar_year"])
        columns = list(raw["columns"])
        # The frame has its own copy: Result.write() writes the rows as the run made them.
        frame = pd.DataFrame(raw["values"], columns=columns, copy=True)
        frame.index = step_end_times(frame["time_h"].to_numpy(), self.year)
        units = units_of_columns()
        # A pond's column of a loop of several is its name, a dot and the key.
        frame.attrs["units"] = {c: units[c.rsplit(".", 1)[-1]] for c in columns if c.rsplit(".", 1)[-1] in units}
        self.steps: pd.DataFrame = frame
        summary = json.loads(raw["summary_json"])
        summary.pop("results", None)
        self.summary: dict = summary
        self.notes: list[str] = list(raw["notes"])

    def write(self, folder) -> dict[str, pathlib.Path]:
        """Writes results.csv, summary.json and (when the run made one)
        report.html into `folder` (created when missing), as pondsim writes
        them: the same bytes, the summary's "results" naming the CSV written.
        The files are written as one set: all or none of them replaced; a
        report.html of an earlier run is removed when this run has none.
        Returns the paths written."""
        if not isinstance(folder, (str, os.PathLike)):
            raise TypeError(f"Result.write(): folder must be a path (str or os.PathLike), not {type(folder).__name__}")
        folder = pathlib.Path(folder)
        paths = {"results": folder / "results.csv", "summary": folder / "summary.json"}
        summary = _native.summary_for(self._raw["summary_json"], str(paths["results"]))
        report = folder / "report.html"
        if self._raw["report"] is not None:
            paths["report"] = report
        _native.write_result_set(paths["results"], self._raw["values"], self._raw["columns"],
                                 paths["summary"], summary, report, self._raw["report"])
        return paths

    def report_html(self) -> str:
        """The HTML report of the run, as pondsim writes it (one self-contained page)."""
        if self._raw["report"] is None:
            why = "; ".join(self.notes) or "the run was made with report=False"
            raise RuntimeError(f"{self.name}: no report ({why})")
        return self._raw["report"]

    def __repr__(self) -> str:
        return f"<pond417.Result {self.name}: {len(self.steps)} rows, year {self.year}>"


def run(description: Description, *, folder: PathLike | None = None, year: int | None = None,
        report: bool = True, **overrides: Any) -> Result:
    """Runs a simulation description in this process, as `pondsim run` does.

    description  a path of a description file, its TOML text, or a dict with
                 the file's tables ({"simulation": {...}, "pond": {...}, ...})
    folder       where relative paths of a text or dict are taken from
                 (default: the current folder)
    year         the year of the steps' DatetimeIndex (default: Result.year)
    report       make the HTML report (Result.report_html)
    overrides    values for this run in place of the description's, by
                 section (pond={"pond_depth": 3.0}) or dotted key
                 (**{"pond.pond_depth": 3.0}); None removes a key or a
                 section (size=None)

    The [output] section's interval applies; its paths do not: nothing is
    written until Result.write(folder). Errors: DescriptionError (the text
    pondsim gives, with file, line and key; a value given from Python has no
    line), InputError (input files), RunError and its ParameterError (the
    component's start-time checks), OutputError; TypeError for a keyword of
    the wrong type, or one that is neither an argument nor a section.
    """
    check_sections("run()", overrides, ("folder", "year", "report"))
    check_type("run()", "report", report, (bool, np.bool_), "True or False")
    check_year("run()", year)
    kind, payload, name, base = description_source(description, folder)
    raw = _native.simulate(kind, payload, name, base, nest(overrides, name) or None, True, bool(report),
                           component_library())
    return Result(raw, None if year is None else int(year))


def check_sections(where: str, overrides: Mapping[str, Any], arguments: Sequence[str]) -> None:
    """TypeError for a keyword that is neither one of `arguments` nor a
    section of a description (or a dotted key in one): a misspelt argument
    such as reprot=False is not taken for a section."""
    sections = _native.sections()
    unknown = [k for k in overrides if k.split(".")[0] not in sections]
    if unknown:
        raise TypeError(f"{where} got an unexpected keyword argument {unknown[0]!r}; its keywords are "
                        f"{', '.join(arguments)} and the description's sections ({', '.join(sections)}), "
                        "or dotted keys in them")


def check_year(where: str, year) -> None:
    """The year of a DatetimeIndex: None, or an int the index can hold."""
    if year is None:
        return
    check_type(where, "year", year, (int, np.integer), f"an int from {YEARS.start} to {YEARS.stop - 1} or None")
    if int(year) not in YEARS:
        raise ValueError(f"{where}: year must be from {YEARS.start} to {YEARS.stop - 1}, but is {year}")


# ---------------------------------------------------------------------------
# The component alone


def _quantity_keys(table: list[dict], mode: int) -> list[str]:
    return [q["key"] for q in table if q["first_mode"] <= mode]


# The physical range of each input, in the order of the inputs.
_INPUT_LIMITS = _native.input_limits()

Numbers = Union[Sequence[float], np.ndarray]
Inputs = Union[Mapping[str, float], Sequence[float], np.ndarray]


class Unit:
    """One TYPE417 unit on its own, for coupling the pond to another simulation.

    The parameters, as a description's [pond] section gives them:
      Unit(pond_length=30, pond_width=20, ...)   by key, as keywords
      Unit({"pond_length": 30, ...})             by key, as a dict (the
                                                 [pond] table of a description)
      Unit([1, 4.0, 0.0, 30, ...])               all of them as numbers in
                                                 their order, as in a TRNSYS deck
    By key, `mode` may be left out (1), the liquid may be given as
    fluid="water" or fluid="heat_carrier" with its concentration, and mode
    2's parameters 23 to 25 take pondsim's defaults; site_elevation
    (parameter 22) has no weather file to come from here, so give it. A key
    that is not one, a missing key or a value of the wrong type is a
    DescriptionError naming the key. In mode 3, basin= gives the basin as a
    table of its horizontal area against depth, as a description's
    pond.basin does: [(depth_m, area_m2), ...] from (0, length x width) down
    to (pond_depth, the bottom's area), or the name of a CSV file of them
    (columns depth_m and area_m2); side_slope must then be 0 (Unit.basin
    holds the points).

    The host's calls, as TRNSYS makes them:
      start(time_h, step_h, inputs)  the start-time call
      step(inputs)                   a normal call at the end of the current
                                     step; once per host iteration
      converge()                     the post-convergence call: the step is
                                     done, the next one begins
      finish()                       the last call
    Inputs are the unit's inputs in order or by key (input_keys: 9, and in
    mode 3 the snowfall as a tenth), finite numbers within what is physically
    possible (no temperature below absolute zero, no negative humidity, wind,
    flow or snowfall); outputs come back as a numpy array in order
    (output_keys), and as a dict in `outputs`. A step whose outputs are not
    finite numbers is refused with RunError naming them and the implausible
    inputs, and leaves the unit as it was. Units are independent of each
    other and of run(), and may be called from any thread.
    """

    def __init__(self, parameters: Mapping[str, Any] | Numbers | None = None, /, **named: Any):
        if parameters is None or isinstance(parameters, Mapping):
            table = {**(parameters or {}), **named}
        else:
            basin = named.pop("basin", None)
            if named:
                raise TypeError("Unit(): give the parameters either as numbers in order or by key, not both "
                                "(beside numbers, only basin= may be given by key)")
            if isinstance(parameters, (str, bytes)) or not isinstance(parameters, (Sequence, np.ndarray)):
                raise TypeError("Unit(): the parameters are a dict by key, keywords, or a sequence of numbers "
                                f"in order, not {type(parameters).__name__}")
            table = {"parameters": [_plain(v) for v in parameters]}
            if basin is not None:
                table["basin"] = basin
        given = _native.pond_parameters(table, UNIT_NAME)
        mode = int(given[0] + 0.1)
        self.parameters: list[float] = list(given)
        # Mode 3's basin as (depth m, area m2) points, surface first; empty:
        # the basin of the side slope (parameter 32).
        self.basin: list[tuple[float, float]] = (
            [tuple(p) for p in _native.pond_basin(table, UNIT_NAME)] if "basin" in table else [])
        self.mode: int = mode
        self.input_keys: list[str] = _quantity_keys(_native.inputs(), mode)
        self.output_keys: list[str] = _quantity_keys(_native.outputs(), mode)
        self._input_names = {q["key"]: q["name"] for q in _native.inputs()}
        self._input_units = {q["key"]: q["unit"] for q in _native.inputs()}
        self._unit = _native.Unit(self.parameters, self.basin)
        self._outputs = np.zeros(len(self.output_keys))

    def _inputs(self, inputs: Inputs, call: str) -> list[float]:
        """The inputs in order as floats: every one a finite number."""
        keys = self.input_keys
        if isinstance(inputs, Mapping):
            unknown = [k for k in inputs if k not in keys]
            if unknown:
                raise KeyError(f"{call}: unknown inputs: {', '.join(map(repr, unknown))}; "
                               f"the inputs are: {', '.join(keys)}")
            missing = [k for k in keys if k not in inputs]
            if missing:
                raise KeyError(f"{call}: missing inputs: {', '.join(missing)}")
            values = [inputs[k] for k in keys]
        elif isinstance(inputs, (Sequence, np.ndarray)) and not isinstance(inputs, (str, bytes)):
            values = list(inputs)
        else:
            raise TypeError(f"{call}: the inputs are a mapping by key or a sequence of numbers, "
                            f"not {type(inputs).__name__}")
        out: list[float] = []
        for n, value in enumerate(values, start=1):
            key = keys[n - 1] if n <= len(keys) else None
            what = f"input {n} ({self._input_names[key]}, {key})" if key else f"input {n}"
            if isinstance(value, (bool, np.bool_)) or not isinstance(value, (numbers.Real, np.number)):
                raise TypeError(f"{call}: {what} must be a number, not {type(value).__name__} ({_short(value)})")
            x = float(value)
            if not math.isfinite(x):
                raise ValueError(f"{call}: {what} is {x}; the unit takes finite numbers only")
            if key:
                limits = _INPUT_LIMITS[n - 1]
                low, high = limits["impossible_below"], limits["impossible_above"]
                if not low <= x <= high:
                    unit = self._input_units[key]
                    if x < low:
                        bound = "negative" if low == 0.0 else f"below {low:g} {unit}"
                    else:
                        bound = f"above {high:g} {unit}"
                    raise ValueError(f"{call}: {what} is {x:g} {unit}; it cannot be {bound}")
            out.append(x)
        return out

    def start(self, time_h: float, step_h: float, inputs: Inputs) -> np.ndarray:
        """The start-time call at `time_h` (h), for steps of `step_h` hours,
        with the inputs at that time. The component checks its parameters
        here: what it refuses is raised as ParameterError with its messages.
        Returns the start outputs. Starting again begins the unit afresh."""
        time_h = _real("start()", "time_h", time_h)
        step_h = _real("start()", "step_h", step_h)
        self._outputs = np.array(self._unit.start(time_h, step_h, self._inputs(inputs, "start()")))
        return self._outputs.copy()

    def step(self, inputs: Inputs) -> np.ndarray:
        """A normal call at the end of the current step (`time_h`): the
        outputs for these inputs. Call it again within the step for each host
        iteration (the unit carries its coil outlet from call to call: see
        docs/python.md), then converge()."""
        self._outputs = np.array(self._unit.step(self._inputs(inputs, "step()")))
        return self._outputs.copy()

    def converge(self) -> None:
        """The post-convergence call: the step's last outputs are its
        solution; the next step() calls belong to the next step."""
        self._unit.converge()

    def finish(self) -> None:
        """The last call of the simulation; start() may begin the unit again."""
        self._unit.finish()

    @property
    def outputs(self) -> dict[str, float]:
        """The latest call's outputs by key."""
        return dict(zip(self.output_keys, self._outputs.tolist()))

    @property
    def time_h(self) -> float:
        """The end of the current step, h (the time of the next step() call)."""
        return self._unit.time_h

    @property
    def started(self) -> bool:
        """True between start() and finish()."""
        return self._unit.started

    def __repr__(self) -> str:
        state = f"at {self.time_h} h" if self._unit.started else "not started"
        return f"<pond417.Unit (type 417, mode {self.mode}), {state}>"


def _real(where: str, name: str, value) -> float:
    """A finite number given for the argument `name`."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (numbers.Real, np.number)):
        raise TypeError(f"{where}: {name} must be a number, not {type(value).__name__} ({_short(value)})")
    x = float(value)
    if not math.isfinite(x):
        raise ValueError(f"{where}: {name} is {x}; it must be a finite number")
    return x


def _plain(value):
    """numpy scalars as Python numbers."""
    return value.item() if isinstance(value, np.generic) else value
