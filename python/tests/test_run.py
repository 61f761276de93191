"""pond417.run(): descriptions from a path, a text and a dict, overrides, the
CLI's errors, results bit for bit as pondsim's, the date index, the GIL."""

import json
import re
import threading
import time

import numpy as np
import pandas as pd
import pytest

import pond417
from pond417._core import step_end_times
from conftest import EXAMPLE, ICE_COVER, OPEN_WATER, example_dict, python_in_new_process, run_cli

MONTH_H = 24 * 31


def same_bits(a, b):
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    return a.shape == b.shape and np.array_equal(a.view(np.int64), b.view(np.int64))


def test_path_text_and_dict_give_the_same_steps_and_summary(tmp_path):
    # The [size] search of the example wants whole years: None removes it.
    from_path = pond417.run(EXAMPLE, simulation={"stop_h": MONTH_H}, size=None)
    from_text = pond417.run(EXAMPLE.read_text(), folder=EXAMPLE.parent, size=None,
                            **{"simulation.stop_h": MONTH_H})
    from_dict = pond417.run(example_dict(stop_h=MONTH_H))
    for other in (from_text, from_dict):
        pd.testing.assert_frame_equal(other.steps, from_path.steps, check_exact=True)
        assert {k: v for k, v in other.summary.items() if k != "description"} == \
               {k: v for k, v in from_path.summary.items() if k != "description"}
    assert len(from_path.steps) == MONTH_H
    assert from_path.steps.attrs["units"]["fluid_heat_rate"] == "kJ/h"
    assert from_path.summary["description"] == str(EXAMPLE)


def test_the_bundled_example_equals_the_cli_bit_for_bit(pondsim, example_copy, tmp_path):
    cli = run_cli(pondsim, "run", "-q", example_copy)
    assert cli.returncode == 0, cli.stderr
    cli_folder = example_copy.parent / "pondsim_example"

    result = pond417.run(example_copy)
    written = result.write(tmp_path / "from_python")
    for name in ("results.csv", "report.html"):
        assert (tmp_path / "from_python" / name).read_bytes() == (cli_folder / name).read_bytes(), name
    cli_summary = json.loads((cli_folder / "summary.json").read_text())
    py_summary = json.loads(written["summary"].read_text())
    assert py_summary.pop("results") == str(written["results"])
    cli_summary.pop("results")
    assert py_summary == cli_summary
    assert result.summary == {k: v for k, v in cli_summary.items()}

    # pandas 3 reads floats exactly by default (and deprecates the option).
    exact = {} if int(pd.__version__.split(".")[0]) >= 3 else {"float_precision": "round_trip"}
    csv = pd.read_csv(cli_folder / "results.csv", **exact)
    assert list(result.steps.columns) == list(csv.columns)
    assert same_bits(result.steps.to_numpy(), csv.to_numpy())
    assert result.report_html().startswith("<!DOCTYPE html>")


def test_overrides_equal_an_edited_description(tmp_path):
    text = EXAMPLE.read_text()
    edited = text.replace("pond_depth = 2.5", "pond_depth = 3.0").replace("stop_h = 8760", f"stop_h = {MONTH_H}")
    assert edited != text
    overridden = pond417.run(EXAMPLE, pond={"pond_depth": 3.0}, simulation={"stop_h": MONTH_H}, size=None,
                             report=False)
    pd.testing.assert_frame_equal(overridden.steps, pond417.run(edited, folder=EXAMPLE.parent, size=None).steps,
                                  check_exact=True)
    with pytest.raises(RuntimeError, match="no report"):
        overridden.report_html()
    # Written over a run with a report, a run without one leaves none behind.
    pond417.run(EXAMPLE, simulation={"stop_h": 24}, size=None).write(tmp_path)
    assert (tmp_path / "report.html").exists()
    assert set(overridden.write(tmp_path)) == {"results", "summary"}
    assert sorted(p.name for p in tmp_path.iterdir()) == ["results.csv", "summary.json"]


# Each bad value as a TOML edit of the example and as a dict override: the
# CLI's message for the file, and the same text without the line for the dict.
BAD = [
    ("pond_length = 30.0", "pond_lenght = 30.0", {"pond": {"pond_lenght": 30.0}},
     "unknown key 'pond_lenght' in [pond]; did you mean 'pond_length'?"),
    ("step_h = 1.0", 'step_h = "hourly"', {"simulation": {"step_h": "hourly"}},
     "simulation.step_h must be a number, but is a string"),
    ("[loop]", "[lop]", {"lop": {}}, "unknown section [lop]; did you mean 'loop'?"),
]


@pytest.mark.parametrize("old,new,override,message", BAD, ids=[b[3][:24] for b in BAD])
def test_a_bad_description_gives_the_cli_message(pondsim, example_copy, old, new, override, message):
    text = example_copy.read_text()
    assert old in text
    example_copy.write_text(text.replace(old, new, 1))
    cli = run_cli(pondsim, "check", example_copy)
    assert cli.returncode == 1
    cli_message = cli.stderr.removeprefix("pondsim: error: ").strip()
    assert cli_message.startswith(f"{example_copy}:") and cli_message.endswith(message)

    with pytest.raises(pond417.DescriptionError) as from_file:
        pond417.run(example_copy)
    assert str(from_file.value) == cli_message

    good = example_dict()
    if "lop" in override:
        good.update(override)
    else:
        for section, values in override.items():
            good[section].update(values)
        if "pond_lenght" in values:
            del good["pond"]["pond_length"]
    with pytest.raises(pond417.DescriptionError) as from_dict:
        pond417.run(good)
    assert str(from_dict.value) == f"<dict>: {message}"


@pytest.mark.parametrize("keywords,name", [({"reprot": False}, "reprot"), ({"pnd.pond_depth": 3.0}, "pnd.pond_depth"),
                                           ({"yaer": 2001}, "yaer")])
def test_a_keyword_that_is_no_argument_and_no_section_is_a_type_error(keywords, name):
    with pytest.raises(TypeError) as refused:
        pond417.run(EXAMPLE, **keywords)
    assert str(refused.value).startswith(f"run() got an unexpected keyword argument {name!r}; its keywords are "
                                         "folder, year, report and the description's sections (simulation, pond,")


def test_a_parameter_the_component_refuses_names_its_line(pondsim, example_copy):
    example_copy.write_text(example_copy.read_text().replace("pond_length = 30.0", "pond_length = 0.0"))
    cli = run_cli(pondsim, "check", example_copy)
    with pytest.raises(pond417.ParameterError) as refused:
        pond417.run(example_copy)
    assert str(refused.value) == cli.stderr.removeprefix("pondsim: error: ").strip()
    assert "parameter 4 (POND_LENGTH) = 0 m is out of range; valid: > 0" in str(refused.value)
    line = example_copy.read_text().splitlines().index("pond_length = 0.0               # 4, m") + 1
    assert f"{example_copy}:{line}: parameter 4 (pond_length) is set here" in str(refused.value)

    # A Python value with no TOML form is named by its key.
    with pytest.raises(pond417.DescriptionError, match=rf"^{EXAMPLE}: pond.pond_depth must be a number, a string"):
        pond417.run(EXAMPLE, pond={"pond_depth": object()})
    # An overridden value has no line of the file.
    with pytest.raises(pond417.DescriptionError, match=rf"^{EXAMPLE}: simulation.step_h must divide an hour"):
        pond417.run(EXAMPLE, simulation={"step_h": 0.7})


def test_the_index_is_the_step_end_in_the_weather_calendar():
    steps = pond417.run(EXAMPLE, simulation={"stop_h": 48}, size=None, report=False).steps
    assert steps.index[0] == pd.Timestamp("2001-01-01 01:00")  # a typical year: 2001
    assert steps.index[-1] == pd.Timestamp("2001-01-03 00:00")
    assert (steps["time_h"].to_numpy() == np.arange(1, 49)).all()

    # Past 8760 h the year repeats; a leap year skips Feb 29 after its first instant.
    times = step_end_times([0.1, 1416.0, 1417.0, 8760.0, 8761.0, 2 * 8760 + 1416.5], 2004)
    assert list(times) == [pd.Timestamp(t) for t in (
        "2004-01-01 00:06", "2004-02-29 00:00", "2004-03-01 01:00", "2005-01-01 00:00",
        "2005-01-01 01:00", "2006-03-01 00:30")]
    assert pond417.run(EXAMPLE, simulation={"stop_h": 2}, size=None, year=2030, report=False).steps.index[0] == \
        pd.Timestamp("2030-01-01 01:00")


def test_a_second_run_in_one_process_equals_a_run_in_a_new_process(tmp_path):
    # Another pond first, with the same unit number: the heat carrier, warm.
    pond417.run(EXAMPLE, simulation={"stop_h": MONTH_H}, size=None,
                pond={"fluid": "heat_carrier", "concentration": 30, "initial_pond_temperature": 20.0})
    second = pond417.run(EXAMPLE, simulation={"stop_h": MONTH_H}, size=None, report=False)
    second.write(tmp_path / "here")
    python_in_new_process(
        "import pond417;"
        f"pond417.run({str(EXAMPLE)!r}, simulation={{'stop_h': {MONTH_H}}}, size=None, report=False)"
        f".write({str(tmp_path / 'new')!r})")
    assert (tmp_path / "here" / "results.csv").read_bytes() == (tmp_path / "new" / "results.csv").read_bytes()


def test_python_threads_go_on_while_a_run_computes():
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.002)

    ticker = threading.Thread(target=tick)
    ticker.start()
    started = time.perf_counter()
    pond417.run(EXAMPLE, report=False)
    finished = time.perf_counter()
    done.set()
    ticker.join()
    during = [t for t in ticks if started < t < finished]
    # With the GIL held for the whole run the ticker would stand still.
    assert len(during) >= 0.25 * (finished - started) / 0.002


def self_containing(kind):
    """A dict or list that holds itself, and the message naming where it closes."""
    if kind == "dict":
        d = {"pond_depth": 3.0}
        d["again"] = d
        return {"pond": d}, "pond.again is pond again (a dict that contains itself has no TOML form)"
    items = [1.0]
    items.append(items)
    return {"pond": {"pond_depth": items}}, "pond.pond_depth[1] is pond.pond_depth again (a list that contains itself"


@pytest.mark.parametrize("kind", ["dict", "list"])
def test_a_description_that_contains_itself_is_an_error_not_a_crash(kind):
    override, message = self_containing(kind)
    with pytest.raises(pond417.DescriptionError, match="^" + re.escape(f"{EXAMPLE}: {message}")):
        pond417.run(EXAMPLE, **override)
    whole = example_dict()
    whole["pond"].update(override["pond"])
    if kind == "dict":  # the description's own table holds the dict that holds itself
        message = message.replace("pond.again is pond again", "pond.again.again is pond.again again")
    with pytest.raises(pond417.DescriptionError, match="^" + re.escape(f"<dict>: {message}")):
        pond417.run(whole)


# Values without a TOML form and keywords of the wrong type: what each gives.
WRONG = [
    ({"pond": {"pond_depth": 2**80}}, pond417.DescriptionError,
     f"{EXAMPLE}: pond.pond_depth = {2**80} does not fit a TOML integer (64 bits"),
    ({"pond": {"pond_depth": {1, 2}}}, pond417.DescriptionError,
     f"{EXAMPLE}: pond.pond_depth must be a number, a string, a list or a table, but is set"),
    ({"pond": {3: 1.0}}, pond417.DescriptionError, f"{EXAMPLE}: the key 3 of pond must be a string, but is int"),
    ({"report": "yes"}, TypeError, "run(): report must be True or False, not str ('yes')"),
    ({"year": "2001"}, TypeError, "run(): year must be an int from 1678 to 2199 or None, not str ('2001')"),
    ({"year": 2001.0}, TypeError, "run(): year must be an int from 1678 to 2199 or None, not float"),
    ({"year": 10**6}, ValueError, "run(): year must be from 1678 to 2199, but is 1000000"),
    ({"folder": 3}, TypeError, "folder: folder must be a path (str or os.PathLike) or None, not int"),
]


@pytest.mark.parametrize("keywords,error,message", WRONG, ids=[m[:40] for *_, m in WRONG])
def test_wrong_values_and_keywords_are_named(keywords, error, message):
    with pytest.raises(error) as raised:
        pond417.run(EXAMPLE, simulation={"stop_h": 2}, size=None, **keywords)
    assert str(raised.value).startswith(message)


def test_a_missing_weather_file_is_an_input_error_in_every_mode():
    for path in (EXAMPLE, ICE_COVER, OPEN_WATER):
        d = example_dict(stop_h=2, path=path)
        d["weather"]["file"] = "/no/such/weather.epw"
        with pytest.raises(pond417.InputError, match="^/no/such/weather.epw: cannot open the weather file"):
            pond417.run(d)


def test_the_bundled_examples_are_in_the_package():
    assert pond417.example().read_text() == EXAMPLE.read_text()
    assert pond417.example("open_water_mode1.toml").read_text() == OPEN_WATER.read_text()
    assert pond417.example("ice_cover_mode2.toml").read_text() == ICE_COVER.read_text()
    assert pond417.example("two_ponds.toml").read_text() == (EXAMPLE.parent / "two_ponds.toml").read_text()
    r = pond417.run(pond417.example(), simulation={"stop_h": 24}, size=None, report=False)
    assert len(r.steps) == 24
    with pytest.raises(ValueError, match="no bundled example 'x.toml'; the examples are: example.toml, "
                                         "ice_cover_mode2.toml, open_water_mode1.toml, two_ponds.toml"):
        pond417.example("x.toml")
