"""pond417.plot: what each figure draws (the data on its lines, its labels),
its refusals, and the example scripts that use it, run as a user runs them."""

import json
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

pytest.importorskip("matplotlib")

import pond417  # noqa: E402
import pond417.plot  # noqa: E402
from conftest import ICE_COVER, OPEN_WATER, REPO  # noqa: E402

# Thirty days of January: the ice-cover pond freezes over in them.
MONTH = {"simulation": {"stop_h": 720.0}, "size": None}


@pytest.fixture(scope="module")
def january():
    return {path.stem: pond417.run(path, **MONTH) for path in (ICE_COVER, OPEN_WATER)}


@pytest.mark.parametrize("name, expected", [
    ("pond.circuit_length", "circuit length, m (parameter 10)"),
    ("circuit_length", "circuit length, m (parameter 10)"),
    ("outlet_temperature", "outlet temperature, °C (output 2)"),
    ("inlet_temperature", "inlet temperature, °C (input 8)"),
    ("inlet_temperature_c.min", "inlet temperature, °C (min)"),
    ("heat_extracted_kwh", "heat extracted, kWh"),
    ("ice.max_thickness_m", "ice: max thickness, m"),
    ("pumping.pump_power_w", "pumping: pump power, W"),
    ("loop.mass_flow_rate", "mass flow rate, kg/h (input 9)"),
])
def test_label_names_the_quantity_with_its_unit(name, expected):
    assert pond417.plot.label(name) == expected


@pytest.mark.parametrize("example, panels", [("ice_cover_mode2", 2), ("open_water_mode1", 1)])
def test_year_draws_daily_means_and_the_ice_only_where_there_is_ice(january, example, panels):
    r = january[example]
    fig = pond417.plot.year(r)
    axes = fig.get_axes()
    assert len(axes) == panels
    lines = {line.get_label(): line for line in axes[0].get_lines() if not line.get_label().startswith("_")}
    assert list(lines) == ["pond temperature", "inlet temperature", "outlet temperature"]
    # A day's mean is of the 24 steps that begin in it: 30 days, each of its own hours.
    outlet = lines["outlet temperature"].get_ydata()
    assert len(outlet) == 30
    hourly = r.steps["outlet_temperature"].to_numpy()
    np.testing.assert_allclose(outlet, hourly.reshape(30, 24).mean(axis=1), rtol=0, atol=1e-12)
    if panels == 2:
        (ice,) = axes[1].get_lines()
        assert ice.get_label() == "ice thickness"
        np.testing.assert_allclose(ice.get_ydata(), r.steps["ice_thickness"].to_numpy().reshape(30, 24).mean(axis=1),
                                   rtol=0, atol=1e-12)
        assert max(ice.get_ydata()) > 0
    hourly = pond417.plot.year(r.steps, ["pond_temperature"], daily=False)
    assert len(hourly.get_axes()[0].get_lines()[0].get_ydata()) == len(r.steps)


def test_year_by_case_draws_one_line_a_case_from_a_long_frame(january):
    # The long form of Store.steps(): a column telling the cases apart, the time as a column.
    steps = january["ice_cover_mode2"].steps[["outlet_temperature", "ice_thickness"]].reset_index()
    long = pd.concat([steps.assign(**{"pond.circuit_length": 150.0}),
                      steps.assign(outlet_temperature=steps["outlet_temperature"] - 1.0,
                                   **{"pond.circuit_length": 75.0})])
    fig = pond417.plot.year(long, by="pond.circuit_length")
    upper, lower = fig.get_axes()
    assert [line.get_label() for line in upper.get_lines() if not line.get_label().startswith("_")] == [
        "outlet temperature, circuit length 75 m", "outlet temperature, circuit length 150 m"]
    assert [line.get_label() for line in lower.get_lines()] == [
        "ice thickness, circuit length 75 m", "ice thickness, circuit length 150 m"]
    short, long_coil = (line.get_ydata() for line in upper.get_lines()[:2])
    np.testing.assert_allclose(long_coil - short, 1.0)


@pytest.mark.parametrize("call, error, message", [
    (lambda r: pond417.plot.year(r, ["pond_temperatur"]), ValueError, "no column 'pond_temperatur'"),
    (lambda r: pond417.plot.year(r.steps.reset_index(drop=True)), ValueError, "a DatetimeIndex or a column 'time'"),
    (lambda r: pond417.plot.year(r.summary), TypeError, "a Result or a DataFrame of steps, not dict"),
    (lambda r: pond417.plot.year(r, by="pond.circuit_length"), ValueError, "by='pond.circuit_length' is not a column"),
    (lambda r: pond417.plot.frontier({"frontier": []}), ValueError, "with pond_areas"),
])
def test_refusals_say_what_is_wrong(january, call, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        call(january["ice_cover_mode2"])


def test_sweep_draws_the_cases_that_ran_in_the_order_of_the_variable():
    table = pd.DataFrame({"pond.circuit_length": [200.0, 50.0, 100.0],
                          "inlet_temperature_c.min": [-1.0, np.nan, -3.0],
                          "error": pd.Series([None, "ParameterError: ...", None], dtype=object)})
    ax = pond417.plot.sweep(table, "pond.circuit_length", "inlet_temperature_c.min")
    (line,) = ax.get_lines()
    assert list(line.get_xdata()) == [100.0, 200.0]
    assert list(line.get_ydata()) == [-3.0, -1.0]
    assert ax.get_xlabel() == "circuit length, m (parameter 10)"
    assert ax.get_ylabel() == "inlet temperature, °C (min)"
    with pytest.raises(ValueError, match="no column 'eft'"):
        pond417.plot.sweep(table, "pond.circuit_length", "eft")


def test_frontier_draws_the_coil_against_the_area_and_marks_areas_no_coil_serves(tmp_path):
    sizing = {"frontier": [
        {"pond_area_m2": 8.0, "feasible": False, "coil_length_m": 1200.0},
        {"pond_area_m2": 300.0, "feasible": True, "coil_length_m": 364.0},
        {"pond_area_m2": 1200.0, "feasible": True, "coil_length_m": 346.0}]}
    path = tmp_path / "sizing.json"
    path.write_text(json.dumps(sizing))
    for given in (sizing, path, str(path)):
        met, failed = pond417.plot.frontier(given).get_lines()
        assert list(met.get_xdata()) == [300.0, 1200.0] and list(met.get_ydata()) == [364.0, 346.0]
        assert list(failed.get_xdata()) == [8.0] and failed.get_marker() == "x"


@pytest.mark.parametrize("script, args, printed", [
    ("sweep_coil_length.py", ["--output", "coil_length.png"], "26 cases on"),
    ("sweep_hourly.py", ["--store", "store", "--output", "sweep_hourly.png"], "3 cases run, 0 taken from store"),
])
def test_the_example_scripts_draw_their_plots(script, args, printed, tmp_path):
    if script == "sweep_hourly.py":
        pytest.importorskip("pyarrow", reason="the sweep keeps a store (pyarrow)")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, str(REPO / "python" / "examples" / script), *args], cwd=tmp_path,
                          env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert printed in done.stdout
    assert (tmp_path / args[-1]).stat().st_size > 10_000
