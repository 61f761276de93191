"""sweep(store=..., keep=...): every finished case kept on disk; a sweep
stopped half-way (SIGINT) and run again runs only the rest and gives the
table of a sweep never stopped; the steps read back as one long DataFrame."""

import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pandas as pd
import pytest

import pond417
from conftest import ICE_COVER, example_dict

pytest.importorskip("pyarrow")

FOUR_WEEKS_H = 24 * 28
# The ice-cover example (mode 2, with its reference run) for four weeks.
BASE = ICE_COVER.read_text().replace("stop_h = 8760", f"stop_h = {FOUR_WEEKS_H}").split("[size]")[0]
KEEP = ["pond_temperature", "outlet_temperature", "ice_thickness"]
CASES = pd.DataFrame({"pond.circuit_length": [50.0 + 5.0 * i for i in range(100)]})


def case_files(store):
    return sorted((pathlib.Path(store) / "cases").glob("*.parquet"))


def temporaries(store):
    return [p for p in pathlib.Path(store).rglob(".*.tmp")]


# Local worker processes, and threads of the sweep's process (which Ctrl-C
# reaches in its main thread only).
@pytest.mark.parametrize("workers", ["processes=2", "threads=2"])
def test_a_sweep_stopped_half_way_runs_only_the_rest_and_gives_the_same_table(tmp_path, workers):
    stopped = tmp_path / "stopped"
    script = textwrap.dedent(f"""
        import sys
        import pandas as pd
        import pond417
        cases = pd.DataFrame({{"pond.circuit_length": {CASES["pond.circuit_length"].tolist()!r}}})
        try:
            pond417.sweep({BASE!r}, cases, {workers}, batch_size=2, folder={str(ICE_COVER.parent)!r},
                          keep={KEEP!r}, store={str(stopped)!r})
        except KeyboardInterrupt:
            sys.exit(130)
        sys.exit(0)
        """)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", script], env=env, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 120
    while len(case_files(stopped)) < 20:
        assert child.poll() is None, child.stderr.read()
        assert time.monotonic() < deadline, "the sweep stored no case"
        time.sleep(0.01)
    child.send_signal(signal.SIGINT)
    _, errors = child.communicate(timeout=60)
    assert child.returncode == 130, errors
    assert errors == ""  # Ctrl-C in the sweep's process: no worker's traceback
    assert temporaries(stopped) == []
    done = len(pond417.Store(stopped))
    assert done == len(case_files(stopped))
    assert 20 <= done < len(CASES), "the sweep was not stopped half-way"

    resumed = pond417.sweep(BASE, CASES, processes=2, folder=ICE_COVER.parent, keep=KEEP, store=stopped,
                            progress=False)
    assert resumed.attrs["cases_from_store"] == done
    assert resumed.attrs["cases_run"] == len(CASES) - done
    whole = pond417.sweep(BASE, CASES, processes=2, folder=ICE_COVER.parent, keep=KEEP, store=tmp_path / "whole",
                          progress=False)
    pd.testing.assert_frame_equal(resumed, whole, check_exact=True)
    assert resumed["error"].isna().all()
    # A longer coil brings the liquid closer to the pond.
    assert resumed["inlet_temperature_c.min"].is_monotonic_increasing

    by_case = ["case", "time"]
    steps = pond417.Store(stopped).steps().sort_values(by_case, ignore_index=True)
    pd.testing.assert_frame_equal(steps, pond417.Store(tmp_path / "whole").steps().sort_values(
        by_case, ignore_index=True), check_exact=True)
    assert len(steps) == len(CASES) * FOUR_WEEKS_H
    assert list(steps.columns) == ["case", "pond.circuit_length", "time", *KEEP]

    again = pond417.sweep(BASE, CASES, processes=2, folder=ICE_COVER.parent, keep=KEEP, store=stopped)
    assert again.attrs["cases_run"] == 0
    pd.testing.assert_frame_equal(again, whole, check_exact=True)


def test_the_kept_steps_are_the_runs_steps_and_a_changed_input_runs_again(tmp_path):
    weather = tmp_path / "weather.epw"
    weather.write_bytes((ICE_COVER.parent / example_dict(path=ICE_COVER)["weather"]["file"]).read_bytes())
    base = example_dict(stop_h=48, path=ICE_COVER)
    base["weather"]["file"] = str(weather)
    cases = [{"pond.circuit_length": 100.0}, {"pond.circuit_length": 200.0}, {"pond.pond_length": -1.0}]
    store = tmp_path / "store"
    first = pond417.sweep(base, cases, processes=1, keep=["pond_temperature"], store=store)
    assert first.attrs["cases_run"] == 3
    assert first.loc[2, "error"].startswith("ParameterError")
    assert first.loc[2, "case"] is not None and len(pond417.Store(store)) == 2  # a failed case is not kept

    steps = pond417.Store(store).steps()
    one = pond417.run(base, pond={"circuit_length": 200.0}, report=False).steps
    kept = steps[steps["case"] == first.loc[1, "case"]]
    assert np.array_equal(kept["pond_temperature"].to_numpy(), one["pond_temperature"].to_numpy())
    assert np.array_equal(kept["time"].to_numpy(), one.index.to_numpy())
    assert (kept["pond.circuit_length"] == 200.0).all()

    # More columns: the cases run again, and keep the columns kept before.
    more = pond417.sweep(base, cases[:2], processes=1, keep=["outlet_temperature"], store=store)
    assert more.attrs["cases_run"] == 2
    assert set(pond417.Store(store).steps().columns) >= {"pond_temperature", "outlet_temperature"}
    assert pond417.sweep(base, cases[:2], processes=1, keep=["pond_temperature"], store=store).attrs[
        "cases_run"] == 0

    # The weather file's content is part of a case's key; its name is not.
    weather.write_bytes(weather.read_bytes().replace(b"Chicago Ohare", b"Chicago O'Hare", 1))
    changed = pond417.sweep(base, cases[:2], processes=1, keep=["pond_temperature"], store=store)
    assert changed.attrs["cases_run"] == 2 and changed["error"].isna().all()
    assert set(changed["case"]).isdisjoint(first["case"])

    # The index lags behind the case files after a crash: the files count.
    (store / "index.parquet").unlink()
    assert len(pond417.Store(store)) == 4
    assert pond417.sweep(base, cases[:2], processes=1, store=store).attrs["cases_run"] == 0


def test_store_and_keep_are_checked(tmp_path):
    (tmp_path / "file").write_text("")
    with pytest.raises(pond417.OutputError, match="a store is a folder, but this is a file"):
        pond417.sweep(BASE, CASES[:1], processes=1, folder=ICE_COVER.parent, store=tmp_path / "file")
    with pytest.raises(ValueError, match="keep= names step columns to keep in a store: give store= as well"):
        pond417.sweep(BASE, CASES[:1], processes=1, folder=ICE_COVER.parent, keep=["pond_temperature"])
    with pytest.raises(ValueError, match="keep: unknown step columns 'pond_temp'"):
        pond417.sweep(BASE, CASES[:1], processes=1, folder=ICE_COVER.parent, keep=["pond_temp"], store=tmp_path)
    with pytest.raises(TypeError, match="keep must be a list of step column names"):
        pond417.sweep(BASE, CASES[:1], processes=1, folder=ICE_COVER.parent, keep="pond_temperature",
                      store=tmp_path)
