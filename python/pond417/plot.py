"""Figures of what users of pond417 plot most, with matplotlib (the `plot` extra):

    import pond417, pond417.plot
    r = pond417.run(pond417.example())
    pond417.plot.year(r).savefig("year.png")             # temperatures and ice over the year
    table = pond417.sweep(pond417.example(), [{"pond.circuit_length": m} for m in (100, 150, 200)])
    pond417.plot.sweep(table, "pond.circuit_length", "inlet_temperature_c.min")
    pond417.plot.frontier("pondsim_example/sizing.json")  # a sizing's coil against the pond area

Each function draws into the Axes (or Figure) it is given, or into a new
one, and returns it; titles and the file are left to the caller. A new
figure is a matplotlib Figure of its own, outside pyplot's list of open
figures (nothing to close; a notebook shows it as any figure).
The axes are labelled with each quantity's name and unit, from the
component's own table for parameters, inputs and outputs.
"""

from __future__ import annotations

import functools
import json
import os
import pathlib
from collections.abc import Sequence
from typing import Any, Union

import pandas as pd

from . import _native
from ._core import Result

try:
    from matplotlib.figure import Figure
except ImportError as error:  # pragma: no cover - depends on the environment
    raise ImportError("pond417.plot needs matplotlib: pip install 'pond417[plot]'") from error

# The temperatures a year's figure shows by default, those present in the
# data: the pond's water, the liquid entering and leaving the coil.
YEAR_TEMPERATURES = ("pond_temperature", "inlet_temperature", "outlet_temperature")
# The lengths shown on the year's lower panel when present: the ice and the snow on it.
YEAR_COVER = ("ice_thickness", "snow_depth")

# Units as written on an axis (the code's spelling on the left).
_UNIT_LABELS = {"degC": "°C", "m2": "m²", "m3": "m³", "W/m2": "W/m²", "m2 K/W": "m² K/W", "-": ""}
# Units of the summary's figures by the ending of their names (heat_extracted_kwh, ...).
_SUFFIX_UNITS = (("_kwh", "kWh"), ("_c", "°C"), ("_kpa", "kPa"), ("_m3", "m³"), ("_m2", "m²"),
                 ("_m", "m"), ("_h", "h"), ("_w", "W"), ("_k", "K"), ("_kw", "kW"))


@functools.lru_cache(maxsize=1)
def _quantities() -> dict[str, dict[str, Any]]:
    table = {}
    for kind, rows in (("parameter", _native.parameters()), ("input", _native.inputs()),
                       ("output", _native.outputs())):
        for q in rows:
            table.setdefault(q["key"], dict(q, kind=kind))
    return table


SECTIONS = ("simulation", "pond", "weather", "loop", "output", "size")
STATISTICS = ("min", "mean", "max")


def _named(name: str) -> tuple[str, str, str, str]:
    """(words, unit, where, statistic) of a column's name: `pond.circuit_length`
    is ("circuit length", "m", "parameter 10", ""), `inlet_temperature_c.min`
    ("inlet temperature", "°C", "", "min")."""
    head, dot, tail = name.partition(".")
    statistic, within = "", ""
    if dot and tail in STATISTICS:
        key, statistic = head, tail
    elif dot:
        key = tail.rpartition(".")[2]  # a dotted override, or a figure nested in the summary
        within = "" if head in SECTIONS else head.replace("_", " ") + ": "
    else:
        key = name
    q = _quantities().get(key)
    if q is not None and (head in SECTIONS or not dot):
        return key.replace("_", " "), _UNIT_LABELS.get(q["unit"], q["unit"]), f"{q['kind']} {q['number']}", ""
    for suffix, unit in _SUFFIX_UNITS:
        if key.endswith(suffix):
            return within + key[: -len(suffix)].replace("_", " "), unit, "", statistic
    return within + key.replace("_", " "), "", "", statistic


def label(name: str) -> str:
    """An axis label for a column of a run's steps or of a sweep's table.

    A parameter, input or output by its key (`circuit_length`, also dotted
    as `pond.circuit_length`) reads "circuit length, m (parameter 10)"; a
    summary figure reads by its name and the unit its name ends in
    (`inlet_temperature_c.min`: "inlet temperature, °C (min)"); anything
    else is its name with spaces.
    """
    words, unit, where, statistic = _named(name)
    text = words + (f", {unit}" if unit else "")
    notes = ", ".join(n for n in (statistic, where) if n)
    return f"{text} ({notes})" if notes else text


def _steps(data: Union[Result, pd.DataFrame]) -> pd.DataFrame:
    steps = data.steps if isinstance(data, Result) else data
    if not isinstance(steps, pd.DataFrame):
        raise TypeError(f"year(): data must be a Result or a DataFrame of steps, not {type(data).__name__}")
    if not isinstance(steps.index, pd.DatetimeIndex):
        if "time" not in steps.columns:
            raise ValueError("year(): the steps need a DatetimeIndex or a column 'time' "
                             "(as Result.steps and Store.steps() give them)")
        steps = steps.set_index("time")
    return steps


def year(data: Union[Result, pd.DataFrame], columns: Sequence[str] | None = None, *, by: str | None = None,
         daily: bool = True, fig=None):
    """A year's temperatures and its ice: a Figure of two panels over time.

    `data` is a Result, its `steps`, or a long DataFrame of `Store.steps()`
    (several cases: `by` names the column that tells them apart, e.g.
    "pond.circuit_length", and each case gets a line). The upper panel shows
    `columns` (default: those of YEAR_TEMPERATURES present), the lower one the
    ice thickness and the snow depth when the data hold them (modes 2 and 3;
    no lower panel otherwise). `daily` plots daily means, each of the steps
    that begin in its day (hourly values of a year are a blur at any figure's
    width); False plots every row.
    """
    steps = _steps(data)
    if columns is None:
        columns = [c for c in YEAR_TEMPERATURES if c in steps.columns]
        if by is not None:
            columns = columns[-1:]  # one temperature a case: the liquid leaving the coil
    missing = [c for c in columns if c not in steps.columns]
    if missing or not columns:
        raise ValueError(f"year(): no column {', '.join(map(repr, missing)) or 'to plot'} in the steps; "
                         f"they have {', '.join(steps.columns)}")
    if by is not None and by not in steps.columns:
        raise ValueError(f"year(): by={by!r} is not a column of the steps")
    cover = [c for c in YEAR_COVER if c in steps.columns and steps[c].abs().max() > 0]
    if fig is None:
        fig = Figure(figsize=(8, 5.5 if cover else 3.6), layout="constrained")
    axes = fig.subplots(2 if cover else 1, 1, sharex=True, squeeze=False)[:, 0]
    groups = [(None, steps)] if by is None else list(steps.groupby(by))

    def series(frame, column):
        values = frame[column]
        if not daily or len(values) < 2:
            return values
        # Each row is stamped with its step's end: a day's mean is of the steps
        # that begin in it (the one ending at midnight is the day's last).
        step = values.index[1] - values.index[0]
        return values.set_axis(values.index - step).resample("D").mean()

    for value, frame in groups:
        if by is None:
            suffix = ""
        else:
            words, unit, _, _ = _named(by)
            suffix = f", {words} {value:g}" + (f" {unit}" if unit else "")
        for column in columns:
            axes[0].plot(series(frame, column), label=_named(column)[0] + suffix)
        for column in cover:
            axes[1].plot(series(frame, column), label=_named(column)[0] + suffix)
    units = {_named(c)[1] for c in columns}
    axes[0].set_ylabel(units.pop() if len(units) == 1 else "")
    axes[0].axhline(0.0, color="black", linewidth=0.6)
    if cover:
        axes[1].set_ylabel("m")
        axes[1].legend(fontsize=8)
    axes[0].legend(fontsize=8)
    for ax in axes:
        ax.grid(True, alpha=0.3)
    return fig


def sweep(table: pd.DataFrame, x: str, y: Union[str, Sequence[str]], *, ax=None, **style):
    """A sweep's figures against its variable: `y` (a column of the table, or
    several) against `x`, one line each, over the cases that ran (those whose
    `error` is None; the others are left out). Returns the Axes."""
    ys = [y] if isinstance(y, str) else list(y)
    for column in [x, *ys]:
        if column not in table.columns:
            raise ValueError(f"sweep(): no column {column!r} in the table; it has {', '.join(table.columns)}")
    ok = table[table["error"].isna()] if "error" in table.columns else table
    ok = ok.sort_values(x)
    if ax is None:
        ax = Figure(figsize=(7, 4.2), layout="constrained").subplots()
    style.setdefault("marker", "o")
    for column in ys:
        ax.plot(ok[x], ok[column], label=label(column), **style)
    ax.set_xlabel(label(x))
    if len(ys) == 1:
        ax.set_ylabel(label(ys[0]))
    else:
        ax.legend(fontsize=8)
    ax.grid(True, alpha=0.3)
    return ax


def frontier(sizing: Union[str, os.PathLike, dict], *, ax=None):
    """A sizing's feasible frontier: the coil's pipe (circuits x circuit
    length, m) against the pond's area, m², from the `sizing.json` that
    `pondsim size` writes for a `[size]` section with `pond_areas` (a path or
    the JSON as a dict). Areas that no coil within the bounds serves are
    marked at the top of the axes. Returns the Axes."""
    data = sizing if isinstance(sizing, dict) else json.loads(pathlib.Path(sizing).read_text())
    points = data.get("frontier")
    if not points:
        raise ValueError("frontier(): the sizing has no frontier: it is one of a [size] section "
                         "with pond_areas (see docs/sizing.md)")
    if ax is None:
        ax = Figure(figsize=(7, 4.2), layout="constrained").subplots()
    met = [p for p in points if p["feasible"]]
    failed = [p for p in points if not p["feasible"]]
    ax.plot([p["pond_area_m2"] for p in met], [p["coil_length_m"] for p in met], marker="o",
            label="shortest coil that meets the EFT limits")
    if failed:
        ax.plot([p["pond_area_m2"] for p in failed], [1.0] * len(failed), linestyle="none", marker="x",
                color="tab:red", transform=ax.get_xaxis_transform(), clip_on=False,
                label="no coil within the bounds")
    ax.set_xlabel("pond area, m²")
    ax.set_ylabel("coil, m of pipe (circuits × circuit length)")
    ax.set_ylim(bottom=0)
    ax.legend(fontsize=8)
    ax.grid(True, alpha=0.3)
    return ax
