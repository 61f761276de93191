"""Two ponds in one loop from Python: run() and sweep() with per-pond keys,
the steps' per-pond columns and the summary's per-pond figures, as pondsim
gives them."""

import json

import numpy as np
import pandas as pd
import pytest

import pond417
from conftest import REPO, run_cli

TWO_PONDS = REPO / "examples" / "pondsim" / "two_ponds.toml"
TEN_DAYS = {"simulation.stop_h": 240}


def test_two_ponds_run_as_pondsim_runs_them(pondsim, tmp_path):
    text = TWO_PONDS.read_text().replace("stop_h = 8760", "stop_h = 240")
    text = text.replace('file = "../weather/', f'file = "{TWO_PONDS.parent.parent}/weather/')
    description = tmp_path / "two_ponds.toml"
    description.write_text(text)
    cli = run_cli(pondsim, "run", "-q", "--no-report", description)
    assert cli.returncode == 0, cli.stderr

    result = pond417.run(description, report=False)
    written = result.write(tmp_path / "from_python")
    cli_folder = tmp_path / "pondsim_two_ponds"
    assert written["results"].read_bytes() == (cli_folder / "results.csv").read_bytes()
    cli_summary = json.loads((cli_folder / "summary.json").read_text())
    cli_summary.pop("results")
    assert result.summary == cli_summary

    steps = result.steps
    for pond in ("north", "south"):
        assert steps.attrs["units"][f"{pond}.pond_temperature"] == "degC"
    assert steps.attrs["units"]["outlet_temperature"] == "degC"
    # In parallel: each pond its share of the loop's flow at the loop's inlet.
    assert (steps["north.mass_flow_rate"] == 0.6 * steps["mass_flow_rate"]).all()
    assert (steps["south.inlet_temperature"] == steps["inlet_temperature"]).all()
    ponds = result.summary["ponds"]
    assert [ponds["north"]["flow_share"], ponds["south"]["flow_share"]] == [0.6, 0.4]
    assert ponds["north"]["heat_extracted_kwh"] > ponds["south"]["heat_extracted_kwh"] > 0
    assert "pond_temperature_c" not in result.summary and "ice" in ponds["south"]


def test_a_pond_is_overridden_by_its_name():
    base = pond417.run(TWO_PONDS, report=False, **TEN_DAYS)
    longer = pond417.run(TWO_PONDS, report=False, pond={"south": {"circuit_length": 240.0}}, **TEN_DAYS)
    dotted = pond417.run(TWO_PONDS, report=False, **{"pond.south.circuit_length": 240.0}, **TEN_DAYS)
    pd.testing.assert_frame_equal(dotted.steps, longer.steps, check_exact=True)
    # A longer coil takes more heat from its pond; the loop's liquid comes back warmer.
    south = "ponds", "south", "heat_extracted_kwh"
    assert longer.summary[south[0]][south[1]][south[2]] > base.summary[south[0]][south[1]][south[2]]
    assert np.all(longer.steps["outlet_temperature"].to_numpy()[24:] >= base.steps["outlet_temperature"].to_numpy()[24:])
    with pytest.raises(pond417.DescriptionError, match=r"pond.east overrides the ponds .* the ponds are: north, south"):
        pond417.run(TWO_PONDS, report=False, **{"pond.east.circuit_length": 240.0}, **TEN_DAYS)


def test_a_sweep_varies_one_pond_and_keeps_its_columns():
    cases = [dict(TEN_DAYS, **{"pond.north.circuit_length": length}) for length in (60.0, 240.0)]
    table = pond417.sweep(TWO_PONDS, cases, threads=2, progress=False)
    heat = table["ponds.north.heat_extracted_kwh"].to_list()
    assert heat[1] > heat[0] > 0
    assert table["ponds.south.flow_share"].to_list() == [0.4, 0.4]
