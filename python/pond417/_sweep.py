"""Many runs of one description with values changed per case: sweep().

The cases go out in batches, each batch one task for a worker: a local
process of this machine, a thread of this process, or a worker of a
dask.distributed cluster. A worker runs its batch's cases one after another
(each run on a stand-in kernel of its own) and its process keeps every
weather file it has read for the cases after, so each process reads a
weather file once. A case that fails gives its error in its row; the others
go on.

With a store (_store.py) every finished case is written to disk as its batch
comes back, and a sweep run again with the same store runs only the cases the
store lacks.
"""

from __future__ import annotations

import asyncio
import concurrent.futures
import json
import math
import multiprocessing
import os
import select
import signal
import sys
import threading
import time
from collections.abc import Callable, Mapping, Sequence
from typing import Any

import numpy as np
import pandas as pd

from . import _core, _native
from ._store import Digests, Store, build_id, case_key

# What a time step of a case costs on one core, for sizing the batches (a
# mode-2 year of hourly steps with the loop closed takes about 0.4 s; mode 1
# a quarter of that, mode 3 some five times).
STEP_SECONDS = 45e-6
# A task should take well over the scheduler's overhead per task (about a
# millisecond for Dask), and not so long that a lost worker costs much.
MIN_TASK_SECONDS = 0.5
MAX_TASK_SECONDS = 5.0
# At least this many tasks per worker while there are cases enough, so that
# no worker waits while another runs a long batch: the batches shrink towards
# the end of a sweep.
TASKS_PER_WORKER = 2
# Pools of local worker processes started at most for one sweep (a worker
# process that dies breaks its pool).
POOL_STARTS = 3
# Summary entries that name files rather than give figures.
NOT_FIGURES = ("description", "results")
# A Dask cluster without a worker for this long is taken as lost.
WORKERLESS_SECONDS = 60.0
# How often a Dask sweep looks at its scheduler and workers while it waits, s.
POLL_SECONDS = 0.5


class ClusterLostError(RuntimeError):
    """A sweep's cluster went away: its scheduler, or every worker.

    lost     what was lost ("the Dask scheduler at tcp://...", ...)
    done     cases finished (with their results or their errors)
    stored   of them, the cases in the store (0 without one)
    total    the sweep's cases
    store    the store's path, or None
    """

    def __init__(self, lost: str, done: int, stored: int, total: int, store):
        self.lost, self.done, self.stored, self.total, self.store = lost, done, stored, total, store
        if store is not None:
            kept = (f"{stored} of them in the store {store}; sweep() again with the same store runs only the "
                    f"other {total - stored}")
        else:
            kept = "none kept (with store=... the finished cases are kept, and a sweep run again resumes)"
        super().__init__(f"{lost}: {done} of {total} cases done, {kept}")


def _case_overrides(cases) -> tuple[pd.Index, list[dict], list[dict]]:
    """(index, flat overrides per case as given, nested overrides per case).
    A DataFrame gives one case per row, its columns dotted keys; a missing
    value (NaN) in a row leaves that key as the description has it."""
    if isinstance(cases, pd.DataFrame):
        flat = []
        for _, row in cases.iterrows():
            flat.append({k: _plain(v) for k, v in row.items() if not _is_missing(v)})
        index = cases.index
    elif isinstance(cases, Sequence) and not isinstance(cases, str):
        flat = []
        for i, case in enumerate(cases):
            if not isinstance(case, Mapping):
                raise TypeError(f"sweep(): case {i} must be a dict of overrides, not {type(case).__name__}")
            flat.append(_flatten(case, f"case {i}"))
        index = pd.RangeIndex(len(flat))
    else:
        raise TypeError(f"sweep(): cases are a DataFrame or a list of dicts, not {type(cases).__name__}")
    return index, flat, [_core.nest(c, f"case {i}") for i, c in enumerate(flat)]


def _is_missing(value) -> bool:
    return isinstance(value, float) and math.isnan(value)


def _plain(value):
    """numpy scalars as Python numbers (for pickling to any worker)."""
    return value.item() if isinstance(value, np.generic) else value


def _flatten(table: Mapping, name: str, prefix: str = "", _open: Mapping[int, str] | None = None) -> dict:
    here = prefix.rstrip(".") or name
    _open = dict(_open or {})
    if id(table) in _open:
        raise _native.DescriptionError(
            f"{name}: {here} is {_open[id(table)]} again (a dict that contains itself has no TOML form)")
    _open[id(table)] = here
    flat = {}
    for key, value in table.items():
        dotted = f"{prefix}{key}"
        if isinstance(value, Mapping):
            flat.update(_flatten(value, name, dotted + ".", _open))
        else:
            flat[dotted] = _plain(value)
    return flat


def run_batch(source: tuple, batch: list[tuple], keep: Sequence[str] = (), stop: threading.Event | None = None) -> dict:
    """Runs the cases of one batch here; the task a worker is given.

    batch holds (position, overrides) or (position, overrides, columns to
    keep) per case. Returns {"pid", "weather_reads", "results": [(position,
    summary or None, error or None, kept or None), ...]}, kept being the
    step columns asked for ({"time_h", "calendar_year", column: array}).
    stop (on a thread of the sweep's process): once set, the running case
    ends within some hundred steps and the batch raises RunStopped.
    """
    kind, payload, name, folder = source
    library = _core.component_library()
    results: list[tuple[int, dict | None, str | None, dict | None]] = []
    for position, overrides, *columns in batch:
        wanted = list(columns[0]) if columns else list(keep)
        if stop is not None and stop.is_set():
            raise _native.RunStopped("stopped before its case")
        try:
            raw = _native.simulate(kind, payload, name, folder, overrides or None, bool(wanted), False, library,
                                   stop)
        except _native.RunStopped:
            raise
        except Exception as e:  # noqa: BLE001 - a case's failure is its row's result
            results.append((position, None, f"{type(e).__name__}: {e}", None))
            continue
        summary = json.loads(raw["summary_json"])
        for key in NOT_FIGURES:
            summary.pop(key, None)
        kept = None
        if wanted:
            names = list(raw["columns"])
            missing = [c for c in wanted if c not in names]
            if missing:
                results.append((position, None, f"KeyError: keep: {', '.join(missing)} not among this case's "
                                                 f"step columns (mode {summary.get('mode')})", None))
                continue
            values = raw["values"]
            kept = {"time_h": values[:, 0].copy(), "calendar_year": int(raw["calendar_year"])}
            for c in wanted:
                kept[c] = values[:, names.index(c)].copy()
        results.append((position, summary, None, kept))
    return {"pid": os.getpid(), "weather_reads": _native.weather_reads(), "results": results}


def _nominal_batch_size(source: tuple, first_case: dict) -> int:
    """Cases for a task of about MIN_TASK_SECONDS (at most MAX_TASK_SECONDS),
    from the first case's number of steps."""
    kind, payload, name, folder = source
    try:
        steps = _native.step_count(kind, payload, name, folder, first_case or None)
    except Exception:  # noqa: BLE001 - the case will report it
        steps = 8760
    per_case = max(steps * STEP_SECONDS, 1e-3)
    smallest = max(1, math.ceil(MIN_TASK_SECONDS / per_case))
    largest = max(smallest, math.floor(MAX_TASK_SECONDS / per_case))
    return min(smallest, largest)


def batches_of(positions: list[int], nominal: int, workers: int) -> list[list[int]]:
    """The positions in batches of at most `nominal` cases, and small enough
    that every worker has TASKS_PER_WORKER tasks while cases remain: the
    batches shrink as the sweep nears its end, down to one case each, so the
    last tasks are short and every worker has work."""
    batches, at = [], 0
    while at < len(positions):
        left = len(positions) - at
        size = max(1, min(nominal, left // (workers * TASKS_PER_WORKER)))
        batches.append(positions[at:at + size])
        at += size
    return batches


def _count_of(name: str, value) -> int:
    _core.check_type("sweep()", name, value, (int, np.integer), "an int (at least 1) or None")
    if value < 1:
        raise ValueError(f"sweep(): {name} must be at least 1, but is {value}")
    return int(value)


def _local_workers(processes: int | None) -> int:
    if processes is not None:
        return _count_of("processes", processes)
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)


def _dask_workers(client) -> int:
    return max(1, len(client.scheduler_info().get("workers", {})))


def _progress_bar(show: bool, total: int, initial: int):
    """A tqdm bar on stderr when asked for and stderr is a terminal; else None."""
    if not show or not (hasattr(sys.stderr, "isatty") and sys.stderr.isatty()):
        return None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None
    return tqdm(total=total, initial=initial, unit="case", desc="sweep", dynamic_ncols=True)


def sweep(base: _core.Description, cases: pd.DataFrame | Sequence[Mapping[str, Any]], *, client=None,
          processes: int | None = None, threads: int | None = None, batch_size: int | None = None,
          folder: _core.PathLike | None = None,
          keep: Sequence[str] | None = None, store: _core.PathLike | None = None,
          progress: bool = True) -> pd.DataFrame:
    """Runs `base` once per case and returns the summary figures, one row per
    case in the cases' order.

    base        a description, as for run() (path, TOML text or dict)
    cases       a DataFrame whose columns are dotted keys
                ("pond.circuit_length") and whose rows are the cases, or a
                list of dicts of overrides (dotted keys or nested tables)
    client      a dask.distributed.Client: run on its cluster (its workers
                must run a Python that imports pond417, and see the input
                files at the same paths; start them with --nthreads 1, one
                per core)
    processes   without a client, the number of local worker processes
                (default: every core this process may use); 1 runs the cases
                in this process
    threads     instead of worker processes, run the cases on this many
                threads of this process (every core this process may use:
                len(os.sched_getaffinity(0))). Nothing to start and one read
                of each weather file, so the fastest on one machine; but a
                case that crashes the process (a fault of the C++ code) takes
                the sweep with it, where a worker process that dies only has
                its cases run again
    batch_size  cases per task (default: enough for a task of about half a
                second, fewer towards the end so that every worker has two
                tasks or more; with threads, one case a task)
    keep        step columns (of Result.steps: "pond_temperature",
                "outlet_temperature", ...) to keep for every case in the
                store; needs store
    store       a store's folder (a new store when missing or empty; a folder that
                holds other files but no store is refused) that keeps every finished
                case: its summary, and the `keep` columns of its steps
                (Parquet, needs pyarrow; read it with pond417.Store). Cases
                already in it are not run again: a sweep stopped by Ctrl-C, a
                crash or a lost cluster resumes where it stopped
    progress    a progress bar (tqdm) on a terminal; False: none

    The result's index is the cases' (a DataFrame's index, else 0, 1, ...);
    its columns are the case's overrides, the summary's figures (nested ones
    as "pond_temperature_c.min"), "warnings" and "error" (None, or the error
    that stopped the case); with a store also "case", the case's key in it.
    attrs: "workers" (worker processes that ran cases; 1 with threads), "weather_file_reads"
    (how often they read a weather file in all), "cases_run" and
    "cases_from_store". Raises ClusterLostError when the Dask scheduler or
    every worker goes away; KeyboardInterrupt on Ctrl-C (the cases finished
    by then are in the store).
    """
    _core.check_type("sweep()", "progress", progress, (bool, np.bool_), "True or False")
    if batch_size is not None:
        batch_size = _count_of("batch_size", batch_size)
    if threads is not None:
        threads = _count_of("threads", threads)
        if client is not None or processes is not None:
            raise ValueError("sweep(): threads runs the cases in this process: give it without client and processes")
    keep = _keep_columns(keep)
    if keep and store is None:
        raise ValueError("sweep(): keep= names step columns to keep in a store: give store= as well")
    source = _core.portable_source(base, folder)
    index, flat, nested = _case_overrides(cases)
    positions = list(range(len(nested)))

    outcomes: dict[int, tuple] = {}
    keys: list[str | None] = [None] * len(positions)
    results_store = None
    if store is not None:
        results_store = Store(store, create=True)
        build, digests = build_id(), Digests()
        keys = [case_key(source, nested[p], build, digests) for p in positions]
        for p in positions:
            key = keys[p]
            if key is not None and results_store.has(key, keep):
                outcomes[p] = (results_store.summary(key), None)
    to_run = [p for p in positions if p not in outcomes]
    from_store = len(outcomes)

    if client is not None:
        workers = _dask_workers(client)
    else:
        workers = threads if threads is not None else _local_workers(processes)
    if batch_size:
        groups = [to_run[i:i + batch_size] for i in range(0, len(to_run), batch_size)]
    else:
        # Threads take their cases one by one: a task costs them nothing to
        # hand out, and the smallest tasks balance the threads best.
        if threads is not None or not to_run:
            nominal = 1
        else:
            nominal = _nominal_batch_size(source, nested[to_run[0]])
        groups = batches_of(to_run, nominal, workers)

    def case(p: int) -> tuple:
        if results_store is None or not keep:
            return (p, nested[p])
        # Columns an earlier sweep kept for this case stay kept.
        columns = list(keep) + [c for c in results_store.columns(keys[p]) if c not in keep]
        return (p, nested[p], columns)

    batches = [[case(p) for p in group] for group in groups]
    reads: dict[int, int] = {}
    bar = _progress_bar(progress, len(positions), from_store)

    def take(batch, result=None, error=None):
        if result is not None:
            reads[result["pid"]] = max(reads.get(result["pid"], 0), result["weather_reads"])
            for position, summary, case_error, kept in result["results"]:
                outcomes[position] = (summary, case_error)
                if results_store is not None and summary is not None and keys[position] is not None:
                    results_store.add(keys[position], flat[position], summary,
                                      kept or {"time_h": [], "calendar_year": _native.TYPICAL_YEAR})
        else:
            for position, *_ in batch:
                outcomes[position] = (None, error)
        if bar is not None:
            bar.update(len(batch))

    # In this process (threads, or processes=1) the count of weather reads
    # starts where earlier runs of the process left it: count this sweep's.
    reads_before = _native.weather_reads() if client is None and (threads is not None or workers == 1) else 0

    def take_here(batch, result=None, error=None):
        if result is not None:
            result = dict(result, weather_reads=result["weather_reads"] - reads_before)
        take(batch, result, error)

    try:
        if client is not None:
            _run_on_dask(client, source, batches, take, lambda: _counts(outcomes, results_store, keys, positions),
                         None if results_store is None else results_store.path)
        elif threads is not None and threads > 1:
            _run_on_threads(source, batches, threads, take_here)
        elif workers == 1:
            for batch in batches:
                take_here(batch, run_batch(source, batch))
        else:
            _run_on_local_processes(source, batches, workers, take)
    finally:
        if bar is not None:
            bar.close()
        if results_store is not None:
            results_store.save()

    table = _table(index, flat, [outcomes[p] for p in positions], reads)
    if results_store is not None:
        table.insert(len(table.columns) - 2, "case", keys)
    table.attrs["cases_run"] = len(to_run)
    table.attrs["cases_from_store"] = from_store
    return table


def _keep_columns(keep) -> list[str]:
    if keep is None:
        return []
    if isinstance(keep, str) or not isinstance(keep, Sequence) or not all(isinstance(c, str) for c in keep):
        raise TypeError(f"sweep(): keep must be a list of step column names, not {_core._short(keep)}")
    known = ["time_h", *(q["key"] for q in _native.outputs()), *(q["key"] for q in _native.inputs()), "load_w"]
    # A pond's column of a loop of several: its name, a dot and the key.
    unknown = [c for c in keep if c.rsplit(".", 1)[-1] not in known]
    if unknown:
        raise ValueError(f"sweep(): keep: unknown step columns {', '.join(map(repr, unknown))}; the columns "
                         f"are: {', '.join(known)}")
    return list(dict.fromkeys(c for c in keep if c != "time_h"))


def _counts(outcomes, results_store, keys, positions) -> tuple[int, int, int]:
    """(cases done, of them stored, all cases) so far."""
    stored = sum(1 for p in positions if keys[p] is not None and results_store is not None
                 and keys[p] in results_store) if results_store is not None else 0
    return len(outcomes), stored, len(positions)


def _start_worker(sweep_pid: int) -> None:
    """A local worker process's start.

    Ctrl-C at the terminal goes to the whole process group; the sweep's own
    process handles it and stops the workers, so a worker ignores it. And the
    worker ends when the sweep's process does, however that ends (SIGKILL
    included, which leaves it no time to stop its workers): the worker is a
    child of the forkserver, not of the sweep's process, so it watches that
    process itself."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    watch_process(sweep_pid)


def watch_process(pid: int) -> None:
    """Ends this process (exit status 1) as soon as the process `pid` ends,
    from a daemon thread that waits on it (a pidfd: no polling)."""
    try:
        handle = os.pidfd_open(pid)
    except ProcessLookupError:
        os._exit(1)  # gone already
    except (AttributeError, OSError):
        handle = None  # no pidfd here: look every POLL_SECONDS

    def wait() -> None:
        if handle is not None:
            select.select([handle], [], [])
        else:
            while _alive(pid):
                time.sleep(POLL_SECONDS)
        os._exit(1)

    threading.Thread(target=wait, name="pond417-watch-sweep", daemon=True).start()


def _alive(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        return True
    return True


def _run_on_local_processes(source, batches, workers, take) -> None:
    """The batches on a pool of local worker processes, each batch taken as it
    finishes. A worker process that dies breaks its pool, and every batch not
    finished then: those run again on a new pool, up to POOL_STARTS pools in
    all. On an interruption (Ctrl-C) the workers are stopped at once."""
    context = multiprocessing.get_context("forkserver")
    context.set_forkserver_preload(["pond417"])
    pending = list(range(len(batches)))
    for _ in range(POOL_STARTS):
        if not pending:
            return
        broken = []
        pool = concurrent.futures.ProcessPoolExecutor(max_workers=min(workers, len(pending)), mp_context=context,
                                                      initializer=_start_worker, initargs=(os.getpid(),))
        _never_wait_for_the_feeder(pool)
        try:
            futures = {pool.submit(run_batch, source, batches[i]): i for i in pending}
            for future in concurrent.futures.as_completed(futures):
                i = futures[future]
                try:
                    result = future.result()
                except concurrent.futures.process.BrokenProcessPool:
                    broken.append(i)
                    continue
                except Exception as e:  # noqa: BLE001 - the batch's cases report it
                    take(batches[i], error=f"the task failed: {type(e).__name__}: {e}")
                    continue
                take(batches[i], result)
        except BaseException:
            _stop(pool)
            raise
        pool.shutdown(wait=True)
        pending = sorted(broken)
    for i in pending:
        take(batches[i], error=f"the worker process running this case died, in {POOL_STARTS} pools in a row")


def _run_on_threads(source, batches, threads, take) -> None:
    """The batches on a pool of threads of this process (the C++ runs without
    the GIL, each on a kernel of its own), each batch taken as it finishes.
    On an interruption (Ctrl-C, which only the main thread sees) every running
    case is stopped within some hundred steps, and the pool is left only when
    its threads are done."""
    stop = threading.Event()
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=min(threads, len(batches) or 1),
                                                 thread_name_prefix="pond417-sweep")
    try:
        futures = {pool.submit(run_batch, source, batch, (), stop): i for i, batch in enumerate(batches)}
        for future in concurrent.futures.as_completed(futures):
            i = futures[future]
            try:
                result = future.result()
            except Exception as e:  # noqa: BLE001 - the batch's cases report it
                take(batches[i], error=f"the task failed: {type(e).__name__}: {e}")
                continue
            take(batches[i], result)
    except BaseException:
        stop.set()
        pool.shutdown(wait=True, cancel_futures=True)
        raise
    pool.shutdown(wait=True)


def _never_wait_for_the_feeder(pool: concurrent.futures.ProcessPoolExecutor) -> None:
    """The pool's queue of tasks is fed to its workers through a pipe by a
    thread of this process, which the pool joins when it shuts down and the
    interpreter joins at exit. Once its workers are stopped (Ctrl-C) or dead,
    nothing reads that pipe: a full one blocks the thread, and with it the
    pool's shutdown and the interpreter's exit, for good. The tasks still in
    the pipe are of no use then, so the thread is never waited for."""
    queue = getattr(pool, "_call_queue", None)  # the executor offers no other way
    if queue is not None:
        queue.cancel_join_thread()


def _stop(pool: concurrent.futures.ProcessPoolExecutor) -> None:
    """Stops a pool's workers now: no batch runs on after an interruption."""
    processes = list(getattr(pool, "_processes", {}).values())  # the executor offers no other way
    pool.shutdown(wait=False, cancel_futures=True)
    for p in processes:
        if p.is_alive():
            p.terminate()
    for p in processes:
        p.join(timeout=5)


def _run_on_dask(client, source, batches, take, counts: Callable[[], tuple[int, int, int]], store) -> None:
    """The batches as tasks of a Dask cluster, each taken as it finishes.
    Raises ClusterLostError when the scheduler goes away or no worker is left
    for WORKERLESS_SECONDS; cancels the tasks on an interruption."""
    from distributed import wait

    scheduler = getattr(getattr(client, "scheduler", None), "address", None) or "its address"
    futures = client.map(run_batch, [source] * len(batches), batches, pure=False)
    batch_of = {f.key: i for i, f in enumerate(futures)}
    pending = set(futures)
    workerless_since = None

    def lost(what: str):
        done, stored, total = counts()
        return ClusterLostError(what, done, stored, total, store)

    try:
        while pending:
            try:
                finished, pending = wait(pending, timeout=POLL_SECONDS, return_when="FIRST_COMPLETED")
            except (TimeoutError, concurrent.futures.TimeoutError):
                finished = set()
            except Exception as e:  # noqa: BLE001 - the comm to the scheduler broke
                raise _lost_scheduler(lost, scheduler, e) from None
            for future in finished:
                i = batch_of[future.key]
                if future.status == "cancelled":
                    raise _lost_scheduler(lost, scheduler, None) from None
                try:
                    result = future.result()
                except Exception as e:  # noqa: BLE001 - the batch's cases report it
                    if client.status not in ("running", "connecting"):
                        raise _lost_scheduler(lost, scheduler, e) from None
                    take(batches[i], error=f"the task failed: {type(e).__name__}: {e}")
                    continue
                take(batches[i], result)
            if not pending:
                break
            if client.status not in ("running", "connecting"):
                raise _lost_scheduler(lost, scheduler, None) from None
            if not finished:
                try:
                    workers = len(client.scheduler_info().get("workers", {}))
                except Exception as e:  # noqa: BLE001
                    raise _lost_scheduler(lost, scheduler, e) from None
                if workers == 0:
                    workerless_since = workerless_since or time.monotonic()
                    if time.monotonic() - workerless_since >= WORKERLESS_SECONDS:
                        raise lost(f"every worker of the Dask cluster at {scheduler} was lost (none for "
                                   f"{WORKERLESS_SECONDS:g} s)")
                else:
                    workerless_since = None
    except BaseException:
        if pending and client.status == "running":
            try:
                client.cancel(list(pending))
            except Exception:  # noqa: BLE001 - the cluster may be gone already
                pass
        raise


def _lost_scheduler(lost, scheduler: str, cause: BaseException | None):
    """ClusterLostError for the scheduler, with the cause in one short line."""
    if cause is None or isinstance(cause, (concurrent.futures.CancelledError, asyncio.CancelledError)):
        why = " (the client lost its connection to it)"
    else:
        first = (str(cause).splitlines() or [""])[0]
        why = f" ({type(cause).__name__}: {first[:160]})" if first else f" ({type(cause).__name__})"
    return lost(f"the Dask scheduler at {scheduler} was lost{why}")


def _table(index, flat: list[dict], outcomes: list[tuple], reads: dict[int, int]) -> pd.DataFrame:
    rows = []
    for overrides, (summary, error) in zip(flat, outcomes):
        row = dict(overrides)
        row.update(_core.summary_columns(summary) if summary is not None else {"warnings": []})
        rows.append(row)
    # The cases' keys, then the figures in the summary's order (whichever case
    # gave them first), then the warnings and the error.
    columns: dict[str, None] = {}
    for overrides in flat:
        columns.update(dict.fromkeys(overrides))
    for summary, _ in outcomes:
        if summary is not None:
            columns.update(dict.fromkeys(_core.summary_columns(summary)))
    columns.pop("warnings", None)
    columns.update({"warnings": None})
    table = pd.DataFrame(rows, index=index, columns=list(columns))
    # None on a good row whatever pandas infers for a column of strings and
    # missing values (NaN, or pandas 3's missing string).
    table["error"] = pd.Series([error for _, error in outcomes], index=index, dtype=object)
    table.attrs["workers"] = len(reads)
    table.attrs["weather_file_reads"] = sum(reads.values())
    return table
