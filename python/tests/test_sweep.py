"""pond417.sweep(): local processes and a real Dask cluster (a scheduler and
two workers on 127.0.0.1, started here) give identical tables; a failing
case is reported in its row; a worker killed during a sweep loses no case."""

import fcntl
import logging
import os
import pty
import signal
import struct
import subprocess
import sys
import termios
import threading
import time

import pandas as pd
import pytest

import pond417
from pond417._sweep import batches_of
from conftest import ICE_COVER

QUARTER_H = 24 * 90
# Coil lengths, and one case the component refuses (parameter 4 = -1).
CASES = pd.DataFrame(
    {"pond.circuit_length": [60.0, 90.0, 120.0, 150.0, 180.0, 210.0, 240.0],
     "pond.pond_length": [30.0, 30.0, 30.0, -1.0, 30.0, 30.0, 30.0]},
    index=pd.Index(list("abcdefg"), name="case"))
# A quarter of a year, without the example's design search (which wants whole years).
BASE = ICE_COVER.read_text().replace("stop_h = 8760", f"stop_h = {QUARTER_H}").split("[size]")[0]


@pytest.fixture(scope="module")
def local_table():
    return pond417.sweep(BASE, CASES, processes=2, batch_size=2, folder=ICE_COVER.parent)


def test_local_processes_and_threads_equal_runs_in_this_process(local_table):
    here = pond417.sweep(BASE, CASES, processes=1, folder=ICE_COVER.parent)
    pd.testing.assert_frame_equal(local_table, here, check_exact=True)
    threaded = pond417.sweep(BASE, CASES, threads=3, batch_size=1, folder=ICE_COVER.parent)
    pd.testing.assert_frame_equal(threaded, here, check_exact=True)
    assert threaded.attrs["workers"] == 1 and threaded.attrs["weather_file_reads"] <= 1
    assert list(local_table.index) == list("abcdefg")
    one = pond417.run(BASE, folder=ICE_COVER.parent, pond={"circuit_length": 120.0}, report=False)
    assert local_table.loc["c", "heat_extracted_kwh"] == one.summary["heat_extracted_kwh"]
    assert local_table.loc["c", "pond_temperature_c.min"] == one.summary["pond_temperature_c"]["min"]
    # Longer coils bring the liquid closer to the pond's temperature.
    good = local_table[local_table["error"].isna()]
    assert good["inlet_temperature_c.min"].is_monotonic_increasing


def test_a_failing_case_is_reported_in_its_row(local_table):
    failed = local_table.loc["d"]
    assert failed["error"].startswith("ParameterError: the simulation stops at its start time")
    assert "parameter 4 (POND_LENGTH) = -1 m is out of range; valid: > 0" in failed["error"]
    assert pd.isna(failed["heat_extracted_kwh"])
    # A good row's error is None (not NaN), whatever pandas infers for the column.
    assert all(e is None for e in local_table.drop(index="d")["error"])


def test_each_worker_reads_the_weather_file_once(local_table):
    assert 1 <= local_table.attrs["workers"] <= 2
    assert local_table.attrs["weather_file_reads"] == local_table.attrs["workers"]


@pytest.mark.parametrize("kwargs,message", [
    ({"threads": 0}, "sweep(): threads must be at least 1, but is 0"),
    ({"threads": 2, "processes": 2}, "sweep(): threads runs the cases in this process: give it without client "
                                     "and processes"),
])
def test_threads_are_checked(kwargs, message):
    with pytest.raises(ValueError) as e:
        pond417.sweep(BASE, CASES, folder=ICE_COVER.parent, **kwargs)
    assert str(e.value) == message


def test_cases_as_a_list_of_dicts():
    table = pond417.sweep(BASE, [{"pond": {"circuit_length": 90.0}}, {"simulation.stop_h": 48},
                                 {"pond.pond_lenght": 3.0}], processes=1, folder=ICE_COVER.parent)
    assert list(table.index) == [0, 1, 2]
    assert table.loc[1, "steps"] == 48
    assert table.loc[2, "error"] == (
        "DescriptionError: <toml text>: unknown key 'pond_lenght' in [pond]; did you mean 'pond_length'?")


def children_of(pid):
    """The processes whose parent is `pid`, with their command lines (from /proc)."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    command = f.read()
            except OSError:
                continue
            if parent == pid:
                found[int(entry)] = command
    return found


def test_a_killed_local_worker_process_loses_no_case():
    # Sixteen cases in batches of two: each worker runs several batches in
    # turn, so the kill lands while the sweep still has work to hand out.
    cases = pd.DataFrame({"pond.circuit_length": [80.0 + 10.0 * i for i in range(16)]})
    expected = pond417.sweep(BASE, cases, processes=1, folder=ICE_COVER.parent)
    killed = []

    def kill_one_worker():
        # The pool's workers are the children of the forkserver process.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not killed:
            for server, command in children_of(os.getpid()).items():
                workers = children_of(server) if b"forkserver" in command else {}
                if workers:
                    time.sleep(0.1)  # let it start on a batch (each a fraction of a second)
                    victim = min(workers)
                    os.kill(victim, signal.SIGKILL)
                    killed.append(victim)
                    return
            time.sleep(0.02)

    killer = threading.Thread(target=kill_one_worker, daemon=True)
    killer.start()
    table = pond417.sweep(BASE, cases, processes=2, batch_size=2, folder=ICE_COVER.parent)
    killer.join(timeout=60)
    assert killed
    assert table["error"].isna().all()
    pd.testing.assert_frame_equal(table, expected, check_exact=True)


# ---------------------------------------------------------------------------
# A Dask cluster on this machine


class Cluster:
    """A Dask scheduler and `workers` worker processes (no nanny, so that a
    killed worker stays dead) on 127.0.0.1, run by this interpreter (the
    venv's, which imports this package)."""

    def __init__(self, folder, workers=2):
        folder.mkdir(parents=True, exist_ok=True)
        self.file = folder / "scheduler.json"
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", str(self.file)], **quiet)
        deadline = time.monotonic() + 60
        while not self.file.exists():
            assert time.monotonic() < deadline and self.scheduler.poll() is None, "the scheduler did not start"
            time.sleep(0.1)
        self.workers = [subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", str(self.file),
             "--host", "127.0.0.1", "--nthreads", "1", "--no-nanny", "--no-dashboard"], **quiet)
            for _ in range(workers)]
        from dask.distributed import Client
        self.client = Client(scheduler_file=str(self.file), timeout=60)
        self.client.wait_for_workers(workers, timeout=60)
        self.address = self.client.scheduler.address

    def close(self):
        # A client whose scheduler is gone logs its cancelled reconnection on close.
        quiet = logging.getLogger("distributed.client")
        level = quiet.level
        quiet.setLevel(logging.CRITICAL)
        try:
            self.client.close()
        finally:
            quiet.setLevel(level)
        for p in self.workers + [self.scheduler]:
            if p.poll() is None:
                p.terminate()
        for p in self.workers + [self.scheduler]:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


@pytest.fixture
def cluster(tmp_path):
    pytest.importorskip("dask.distributed")
    c = Cluster(tmp_path)
    yield c
    c.close()


def test_a_dask_cluster_gives_the_local_table(cluster, local_table):
    table = pond417.sweep(BASE, CASES, client=cluster.client, batch_size=2, folder=ICE_COVER.parent)
    pd.testing.assert_frame_equal(table, local_table, check_exact=True)
    assert table.attrs["weather_file_reads"] == table.attrs["workers"]


def test_a_killed_worker_loses_no_case(cluster):
    cases = pd.DataFrame({"pond.circuit_length": [80.0 + 10.0 * i for i in range(12)]})
    base = ICE_COVER.read_text()  # whole years: each task runs for a few tenths of a second
    expected = pond417.sweep(base, cases, processes=1, folder=ICE_COVER.parent)

    done = {}
    victim = cluster.workers[0]
    address = next(a for a, pid in cluster.client.run(os.getpid).items() if pid == victim.pid)
    sweeping = threading.Thread(daemon=True, target=lambda: done.setdefault(
        "table", pond417.sweep(base, cases, client=cluster.client, batch_size=2, folder=ICE_COVER.parent)))
    sweeping.start()
    deadline = time.monotonic() + 60
    while not cluster.client.processing().get(address):  # until the victim runs a task
        assert time.monotonic() < deadline
        time.sleep(0.01)
    os.kill(victim.pid, signal.SIGKILL)
    victim.wait()
    sweeping.join(timeout=120)
    assert not sweeping.is_alive()
    table = done["table"]
    assert table["error"].isna().all()
    pd.testing.assert_frame_equal(table, expected, check_exact=True)
    assert len(cluster.client.scheduler_info()["workers"]) == 1


def test_killing_the_scheduler_raises_and_a_new_cluster_resumes(tmp_path):
    pytest.importorskip("dask.distributed")
    pytest.importorskip("pyarrow")
    # The first case fails (done, never stored), so that the cases done and
    # those stored differ by one.
    cases = pd.DataFrame({"pond.circuit_length": [50.0 + 5.0 * i for i in range(40)],
                          "pond.pond_length": [-1.0] + [float("nan")] * 39})
    store = tmp_path / "store"
    first = Cluster(tmp_path / "first")
    try:
        def kill_when_some_are_stored():
            deadline = time.monotonic() + 60
            while len(list((store / "cases").glob("*.parquet"))) < 4 and time.monotonic() < deadline:
                time.sleep(0.01)
            first.scheduler.kill()

        killer = threading.Thread(target=kill_when_some_are_stored, daemon=True)
        killer.start()
        with pytest.raises(pond417.ClusterLostError) as lost:
            pond417.sweep(BASE, cases, client=first.client, batch_size=1, folder=ICE_COVER.parent, store=store)
        killer.join()
    finally:
        first.close()
    error = lost.value
    assert error.__cause__ is None and error.__suppress_context__  # one message, no chain of tracebacks
    assert str(error).startswith(f"the Dask scheduler at {first.address} was lost")
    stored = len(pond417.Store(store))
    assert 4 <= error.stored == stored == error.done - 1 < error.total == 40
    assert str(error).endswith(f"{error.done} of 40 cases done, {stored} of them in the store {store}; "
                               f"sweep() again with the same store runs only the other {40 - stored}")

    second = Cluster(tmp_path / "second")
    try:
        resumed = pond417.sweep(BASE, cases, client=second.client, folder=ICE_COVER.parent, store=store)
    finally:
        second.close()
    assert resumed.attrs["cases_from_store"] == stored and resumed.attrs["cases_run"] == 40 - stored
    expected = pond417.sweep(BASE, cases, processes=2, folder=ICE_COVER.parent, store=tmp_path / "local")
    pd.testing.assert_frame_equal(resumed, expected, check_exact=True)


# (cases, cases a task takes by its length, workers): the 27 cases on
# 14 workers, a long sweep, fewer cases than workers.
BATCHING = [(27, 4, 14), (1000, 17, 15), (5, 8, 8), (60, 100, 2)]


@pytest.mark.parametrize("cases,nominal,workers", BATCHING)
def test_batches_keep_every_worker_busy_to_the_end(cases, nominal, workers):
    batches = batches_of(list(range(cases)), nominal, workers)
    assert [p for b in batches for p in b] == list(range(cases))
    sizes = [len(b) for b in batches]
    assert max(sizes) <= nominal and sizes == sorted(sizes, reverse=True)
    assert len(batches) >= min(cases, 2 * workers)
    # The last tasks are single cases: no worker waits on a long batch at the end.
    assert sizes[-min(cases, workers):] == [1] * min(cases, workers)


def test_a_progress_bar_at_a_terminal_and_none_elsewhere(capfd):
    pytest.importorskip("tqdm")
    cases = [{"pond.circuit_length": 100.0 + i} for i in range(3)]
    short = BASE.replace(f"stop_h = {QUARTER_H}", "stop_h = 24")
    pond417.sweep(short, cases, processes=1, folder=ICE_COVER.parent)
    assert capfd.readouterr().err == ""  # not a terminal: no bar

    code = (f"import pond417; pond417.sweep({short!r}, {cases!r}, processes=1, folder={str(ICE_COVER.parent)!r})\n"
            f"pond417.sweep({short!r}, {cases!r}, processes=1, folder={str(ICE_COVER.parent)!r}, progress=False)")
    controller, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))  # 100 columns
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", code], stderr=terminal, stdout=terminal, env=env)
    os.close(terminal)
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # the child closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(controller)
    assert child.wait(timeout=60) == 0, shown.decode(errors="replace")
    text = shown.decode(errors="replace")
    assert "sweep: 100%" in text and "3/3" in text
    assert text.count("3/3") == 1  # progress=False: no second bar


def test_a_cluster_that_loses_every_worker_raises(cluster, monkeypatch):
    monkeypatch.setattr(pond417._sweep, "WORKERLESS_SECONDS", 1.0)
    cases = pd.DataFrame({"pond.circuit_length": [80.0 + 10.0 * i for i in range(12)]})
    base = ICE_COVER.read_text()  # whole years: the workers are still busy when they die
    done = {}
    sweeping = threading.Thread(daemon=True, target=lambda: done.setdefault("error", _raised(
        lambda: pond417.sweep(base, cases, client=cluster.client, batch_size=2, folder=ICE_COVER.parent))))
    sweeping.start()
    deadline = time.monotonic() + 60
    while not cluster.client.processing() or not any(cluster.client.processing().values()):
        assert time.monotonic() < deadline
        time.sleep(0.01)
    for worker in cluster.workers:
        worker.kill()
        worker.wait()
    sweeping.join(timeout=60)
    assert not sweeping.is_alive()
    error = done["error"]
    assert isinstance(error, pond417.ClusterLostError), error
    assert str(error).startswith(f"every worker of the Dask cluster at {cluster.address} was lost (none for 1 s): ")
    assert error.total == 12 and error.stored == 0 and error.store is None
    assert str(error).endswith("none kept (with store=... the finished cases are kept, and a sweep run again "
                               "resumes)")


def _raised(f):
    try:
        f()
    except Exception as e:  # noqa: BLE001 - the test looks at it
        return e
    return None
