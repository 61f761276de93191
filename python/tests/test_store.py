"""sweep(store=..., keep=...): every finished case kept on disk; a sweep
stopped half-way (SIGINT) and run again runs only the rest and gives the
table of a sweep never stopped; the steps read back as one long DataFrame."""

import contextlib
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time
import warnings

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


@pytest.fixture(scope="module")
def whole(tmp_path_factory):
    """The sweep of CASES never stopped: its table and its store."""
    store = tmp_path_factory.mktemp("whole") / "store"
    table = pond417.sweep(BASE, CASES, processes=2, folder=ICE_COVER.parent, keep=KEEP, store=store, progress=False)
    return table, store


def start_sweep(store, workers, sigint=signal.SIG_DFL):
    """The sweep of CASES in a child process of its own session (so that the
    processes it starts can be found by their process group), with the
    signal dispositions it inherits set here, whatever the shell running
    the tests set: `sigint` as given (SIG_IGN: as under nohup, or a
    background job of a non-interactive shell), the others at their
    defaults. The child sets its own handler of SIGINT, as a program that
    wants Ctrl-C does; it exits 130 when the sweep stops on KeyboardInterrupt."""
    script = textwrap.dedent(f"""
        import signal
        import sys
        import pandas as pd
        import pond417
        signal.signal(signal.SIGINT, signal.default_int_handler)
        if __name__ == "__main__":
            cases = pd.DataFrame({{"pond.circuit_length": {CASES["pond.circuit_length"].tolist()!r}}})
            try:
                pond417.sweep({BASE!r}, cases, {workers}, batch_size=2, folder={str(ICE_COVER.parent)!r},
                              keep={KEEP!r}, store={str(store)!r})
            except KeyboardInterrupt:
                sys.exit(130)
            sys.exit(0)
        """)
    path = store.parent / f"{store.name}_sweep.py"
    path.write_text(script)

    def dispositions():
        for s in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
            signal.signal(s, signal.SIG_DFL)
        signal.signal(signal.SIGINT, sigint)

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.Popen([sys.executable, str(path)], env=env, stderr=subprocess.PIPE, text=True,
                            start_new_session=True, preexec_fn=dispositions)


def wait_for_cases(child, store, count, seconds=120):
    deadline = time.monotonic() + seconds
    while len(case_files(store)) < count:
        if child.poll() is not None:
            pytest.fail(f"the sweep ended early ({child.returncode}): {child.stderr.read()}")
        if time.monotonic() > deadline:
            pytest.fail(f"the sweep stored fewer than {count} cases in {seconds} s")
        time.sleep(0.01)


def group_members(pgid):
    """The live processes of a process group (from /proc)."""
    members = []
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[2]) == pgid:
            members.append(int(entry.name))
    return members


@pytest.fixture
def sweeps():
    """The child sweeps a test starts; any of their processes still alive
    at its end is killed (and the test has failed if it counted on them
    being gone)."""
    children = []
    yield children
    for child in children:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(child.pid, signal.SIGKILL)
        with contextlib.suppress(subprocess.TimeoutExpired):
            child.communicate(timeout=10)


def check_resumes(stopped, whole):
    """The stopped store, resumed, gives the table and steps of the sweep never stopped."""
    table, whole_store = whole
    done = len(pond417.Store(stopped))
    assert done == len(case_files(stopped))
    resumed = pond417.sweep(BASE, CASES, processes=2, folder=ICE_COVER.parent, keep=KEEP, store=stopped,
                            progress=False)
    assert resumed.attrs["cases_from_store"] == done
    assert resumed.attrs["cases_run"] == len(CASES) - done
    pd.testing.assert_frame_equal(resumed, table, check_exact=True)
    by_case = ["case", "time"]
    steps = pond417.Store(stopped).steps().sort_values(by_case, ignore_index=True)
    pd.testing.assert_frame_equal(steps, pond417.Store(whole_store).steps().sort_values(
        by_case, ignore_index=True), check_exact=True)
    return done, resumed, steps


# Local worker processes, and threads of the sweep's process (which Ctrl-C
# reaches in its main thread only); and a sweep started with SIGINT ignored
# (under nohup), which its own handler makes stoppable all the same.
@pytest.mark.parametrize("workers,sigint", [("processes=2", signal.SIG_DFL), ("threads=2", signal.SIG_DFL),
                                            ("processes=2", signal.SIG_IGN)],
                         ids=["processes", "threads", "processes-under-nohup"])
def test_a_sweep_stopped_half_way_runs_only_the_rest_and_gives_the_same_table(tmp_path, whole, sweeps, workers,
                                                                             sigint):
    stopped = tmp_path / "stopped"
    child = start_sweep(stopped, workers, sigint)
    sweeps.append(child)
    wait_for_cases(child, stopped, 20)
    child.send_signal(signal.SIGINT)
    _, errors = child.communicate(timeout=60)  # a deadlock at exit fails here, and the fixture kills it
    assert child.returncode == 130, errors
    assert errors == ""  # Ctrl-C in the sweep's process: no worker's traceback
    assert temporaries(stopped) == []
    assert group_members(child.pid) == []
    done, resumed, steps = check_resumes(stopped, whole)
    assert 20 <= done < len(CASES), "the sweep was not stopped half-way"
    assert resumed["error"].isna().all()
    # A longer coil brings the liquid closer to the pond.
    assert resumed["inlet_temperature_c.min"].is_monotonic_increasing
    assert len(steps) == len(CASES) * FOUR_WEEKS_H
    assert list(steps.columns) == ["case", "pond.circuit_length", "time", *KEEP]

    again = pond417.sweep(BASE, CASES, processes=2, folder=ICE_COVER.parent, keep=KEEP, store=stopped)
    assert again.attrs["cases_run"] == 0
    pd.testing.assert_frame_equal(again, whole[0], check_exact=True)


# A sweep on local processes killed from outside: its workers, forkserver and
# resource tracker end with it (within some seconds), and the store resumes.
@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGHUP, signal.SIGKILL], ids=lambda s: s.name)
def test_a_sweep_killed_from_outside_leaves_nothing_running_and_resumes(tmp_path, whole, sweeps, signum):
    stopped = tmp_path / "stopped"
    child = start_sweep(stopped, "processes=2")
    sweeps.append(child)
    wait_for_cases(child, stopped, 10)
    assert len(group_members(child.pid)) >= 4  # the sweep, its forkserver, resource tracker and workers
    child.send_signal(signum)
    child.communicate(timeout=30)
    assert child.returncode == -signum
    deadline = time.monotonic() + 20
    while (left := group_members(child.pid)) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert left == [], "processes of the killed sweep still run"
    store = pond417.Store(stopped)  # a temporary of a killed writer goes here
    assert temporaries(stopped) == [] and len(store) >= 10
    check_resumes(stopped, whole)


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


def small_sweep(tmp_path, store="store", cases=3):
    """Two-day cases of the ice-cover example into a store: (base, cases, table)."""
    base = example_dict(stop_h=48, path=ICE_COVER)
    table = [{"pond.circuit_length": 100.0 + 50.0 * i} for i in range(cases)]
    return base, table, pond417.sweep(base, table, processes=1, keep=["pond_temperature"],
                                      store=tmp_path / store, progress=False)


def truncate(file):
    file.write_bytes(file.read_bytes()[:-40])


def empty(file):
    file.write_bytes(b"")


def flip_a_byte(file):
    data = bytearray(file.read_bytes())
    data[len(data) // 2] ^= 0xFF
    file.write_bytes(bytes(data))


# A case file damaged three ways; the middle one keeps its size, so that only
# its checksum shows it.
@pytest.mark.parametrize("damage", [truncate, empty, flip_a_byte])
def test_a_damaged_case_file_is_named_and_its_case_runs_again(tmp_path, damage):
    base, cases, first = small_sweep(tmp_path)
    file = tmp_path / "store" / "cases" / f"{first.loc[1, 'case']}.parquet"
    damage(file)
    with pytest.warns(UserWarning, match=rf"{file}: damaged \(.*\); its case runs again"):
        resumed = pond417.sweep(base, cases, processes=1, keep=["pond_temperature"], store=tmp_path / "store",
                                progress=False)
    assert resumed.attrs["cases_run"] == 1 and resumed.attrs["cases_from_store"] == 2
    pd.testing.assert_frame_equal(resumed, first, check_exact=True)
    # The case's file is whole again: read back without a warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        steps = pond417.Store(tmp_path / "store").steps()
    assert len(steps) == 3 * 48


def change_a_summary(file):
    """A byte inside the page of the stored summaries changed (the file's
    layout whole, a row's content not)."""
    import pyarrow.parquet as pq

    chunk = pq.read_metadata(file).row_group(0).column(pq.read_schema(file).names.index("summary"))
    start = chunk.dictionary_page_offset or chunk.data_page_offset
    data = bytearray(file.read_bytes())
    data[start + chunk.total_compressed_size // 2] ^= 0x20
    file.write_bytes(bytes(data))


@pytest.mark.parametrize("damage", [truncate, empty, change_a_summary])
def test_a_damaged_index_is_rebuilt_from_the_case_files(tmp_path, damage):
    base, cases, first = small_sweep(tmp_path)
    index = tmp_path / "store" / "index.parquet"
    damage(index)
    with pytest.warns(UserWarning, match=rf"{index}: damaged \(.*\); rebuilt from the case files"):
        store = pond417.Store(tmp_path / "store")
    assert len(store) == 3 and set(store.cases.index) == set(first["case"])
    assert store.cases.loc[first["case"], "heat_extracted_kwh"].tolist() == first["heat_extracted_kwh"].tolist()
    with pytest.warns(UserWarning, match="rebuilt from the case files"):
        again = pond417.sweep(base, cases, processes=1, keep=["pond_temperature"], store=tmp_path / "store",
                              progress=False)
    assert again.attrs["cases_run"] == 0
    with warnings.catch_warnings():  # the sweep wrote the index anew
        warnings.simplefilter("error")
        assert len(pond417.Store(tmp_path / "store")) == 3


def test_a_removed_case_file_runs_again(tmp_path):
    base, cases, first = small_sweep(tmp_path)
    (tmp_path / "store" / "cases" / f"{first.loc[2, 'case']}.parquet").unlink()
    assert first.loc[2, "case"] not in pond417.Store(tmp_path / "store")
    resumed = pond417.sweep(base, cases, processes=1, keep=["pond_temperature"], store=tmp_path / "store",
                            progress=False)
    assert resumed.attrs["cases_run"] == 1
    assert len(pond417.Store(tmp_path / "store")) == 3


def test_the_key_follows_the_build_the_description_and_each_input_files_content(tmp_path, monkeypatch):
    weather = tmp_path / "weather.epw"
    weather.write_bytes((ICE_COVER.parent / example_dict(path=ICE_COVER)["weather"]["file"]).read_bytes())
    base = example_dict(stop_h=48, path=ICE_COVER)
    base["weather"]["file"] = str(weather)
    case = [{"pond.circuit_length": 100.0}]
    store = tmp_path / "store"

    def key(description=base, **kwargs):
        table = pond417.sweep(description, case, processes=1, store=store, progress=False, **kwargs)
        return table.loc[0, "case"]

    first = key()
    assert key() == first
    # The description: any value of it, not only the case's overrides.
    assert key({**base, "pond": {**base["pond"], "pond_depth": 3.25}}) != first
    # A weather file rewritten in place with the same size and timestamps.
    stat = weather.stat()
    data = bytearray(weather.read_bytes())
    at = data.index(b"\n", data.index(b"DATA PERIODS")) + 1 + 200  # inside the first record
    data[at:at + 1] = b"9" if data[at:at + 1] != b"9" else b"8"
    with open(weather, "r+b") as f:
        f.write(data)
    os.utime(weather, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    assert weather.stat().st_size == stat.st_size and weather.stat().st_ino == stat.st_ino
    changed = key()
    assert changed != first
    # The build: another copy of the component library is another build.
    library = tmp_path / "libtype417.so"
    library.write_bytes(pond417.component_library().read_bytes() + b"\0")
    monkeypatch.setenv("POND_TYPE417_LIBRARY", str(library))
    assert key() not in (first, changed)


def test_store_refuses_a_folder_that_holds_no_store(tmp_path):
    (tmp_path / "notes.txt").write_text("mine")
    for path, message in ((tmp_path, "holds no store"), (tmp_path / "new", "does not exist")):
        with pytest.raises(pond417.OutputError, match=f"^{path}: {message} .* Store\\(path, create=True\\) makes"):
            pond417.Store(path)
    assert not (tmp_path / "cases").exists() and not (tmp_path / "new").exists()
    with pytest.raises(pond417.OutputError, match=r"a folder that holds no store but other files \(notes.txt\)"):
        pond417.Store(tmp_path, create=True)
    with pytest.raises(pond417.OutputError, match="holds no store but other files"):
        pond417.sweep(BASE, CASES[:1], processes=1, folder=ICE_COVER.parent, store=tmp_path)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["notes.txt"]
    assert len(pond417.Store(tmp_path / "new", create=True)) == 0
    assert len(pond417.Store(tmp_path / "new")) == 0  # a store now


def test_stored_steps_carry_their_units(tmp_path):
    small_sweep(tmp_path, cases=1)
    steps = pond417.Store(tmp_path / "store").steps()
    assert steps.attrs["units"] == {"pond_temperature": "degC"}


class Interrupted(KeyboardInterrupt):
    pass


def interrupt_after(real):
    """`real`, then Ctrl-C as it returns."""
    def call(*args, **kwargs):
        real(*args, **kwargs)
        raise Interrupted()
    return call


# Each step of the atomic writer, interrupted as it completes.
@pytest.mark.parametrize("step", ["open", "write", "fsync", "close", "replace"])
def test_the_atomic_writer_leaves_the_old_file_and_no_temporary_whatever_interrupts_it(tmp_path, monkeypatch,
                                                                                     step):
    from pond417 import _store

    target = tmp_path / "index.parquet"
    target.write_bytes(b"old")
    monkeypatch.setattr(_store.os, step, interrupt_after(getattr(os, step)))
    with pytest.raises(Interrupted):
        _store._write_atomically(target, b"new" * 1000)
    monkeypatch.undo()
    assert temporaries(tmp_path) == []
    assert target.read_bytes() in (b"old", b"new" * 1000)
    assert target.read_bytes() == (b"new" * 1000 if step == "replace" else b"old")


def test_a_temporary_of_a_writer_that_is_gone_is_removed_on_opening(tmp_path):
    small_sweep(tmp_path, cases=1)
    gone = subprocess.run([sys.executable, "-c", "import os; print(os.getpid())"], capture_output=True, text=True)
    cases = tmp_path / "store" / "cases"
    dead = cases / f".x.parquet.{int(gone.stdout)}.0a1b2c.tmp"
    alive = cases / f".y.parquet.{os.getpid()}.0a1b2c.tmp"
    for p in (dead, alive):
        p.write_bytes(b"half")
    pond417.Store(tmp_path / "store")
    assert temporaries(tmp_path / "store") == [alive]
