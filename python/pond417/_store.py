"""A sweep's results store: every finished case kept on disk, so that a sweep
run again with the same store runs only the cases it lacks.

A store is a folder:

    cases/<key>.parquet   one file per finished case: the step columns kept
                          (`time` and those asked for), and in the file's
                          metadata the case's summary, overrides and key
    index.parquet         one row per stored case (key, file, columns,
                          overrides, summary, and the file's size and SHA-256):
                          a table of contents, rewritten as cases finish;
                          completed from the case files when it lags behind
                          them (after a crash), rebuilt from them when it is
                          damaged
    .lock                 taken while the index is rewritten

Every case file is checked against the index before it is used: its size
when the store is read, its checksum when its case is taken for a sweep or
its steps are read. A damaged file (truncated, emptied, changed) is named in
a warning and its case runs again on the next sweep.

A case is keyed by a hash of everything its results follow from: the base
description's text (or tables) with the case's overrides, the contents of
every file it reads (the weather file, CSV series) and the build of the
component and the simulator (the bytes of libtype417.so and of the extension
module). Change any of them and the case runs again; the old file stays
until removed. An input file is read afresh for every sweep (a file
rewritten with the same size and timestamps is not taken for the old one).
Each file is written whole into a temporary file and renamed into place
(after fsync), so a killed sweep leaves whole files or none; a temporary
file whose writer is gone is removed when the store is next opened.

Only cases that ran to the end are stored; a case that failed runs again
the next time (its error may have been fixed meanwhile).
"""

from __future__ import annotations

import contextlib
import fcntl
import hashlib
import json
import os
import pathlib
import secrets
import time
import warnings
from collections.abc import Iterable, Mapping, Sequence
from typing import Any

import numpy as np
import pandas as pd

from . import _core, _native

FORMAT = 1
METADATA_KEY = b"pond417"
# The index's metadata: the SHA-256 of its rows.
INDEX_METADATA_KEY = b"pond417.index"
# The index is rewritten at most this often while cases finish (and always at
# the end of a sweep, and when it stops).
INDEX_SECONDS = 2.0
# Temporary files older than this in a store were left by writers that are
# gone (a temporary's name also holds its writer's process id).
STALE_SECONDS = 600.0
# The index's columns, in order.
INDEX_COLUMNS = ("key", "file", "columns", "overrides", "summary", "calendar_year", "size", "sha256")


def _pyarrow():
    try:
        import pyarrow
        import pyarrow.parquet
    except ImportError:
        raise ImportError("sweep(store=...) and pond417.Store need pyarrow: pip install 'pond417[store]' "
                          "(or pip install pyarrow)") from None
    return pyarrow


def _jsonable(value):
    if isinstance(value, np.generic):
        return value.item()
    if isinstance(value, os.PathLike):
        return os.fspath(value)
    raise TypeError(f"{type(value).__name__} has no JSON form")


def canonical(value) -> str:
    """JSON with sorted keys and exact floats (repr), the same text for the same value."""
    return json.dumps(value, sort_keys=True, default=_jsonable, allow_nan=True, separators=(",", ":"))


def file_digest(path: str | os.PathLike) -> str:
    """The SHA-256 of a file's bytes as they are now."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


class Digests:
    """Digests of the input files of one sweep, each file read once: the
    sweep's keys are made at its start, from the files as they are then."""

    def __init__(self) -> None:
        self._known: dict[str, str] = {}

    def __call__(self, path: str | os.PathLike) -> str:
        name = os.path.abspath(path)
        if name not in self._known:
            self._known[name] = file_digest(name)
        return self._known[name]


# The build this process runs: the component library it loads (once, and
# kept open) and the extension module it imported, by path.
_builds: dict[tuple[str, str], str] = {}


def build_id() -> str:
    """The component library's and the extension module's bytes, hashed."""
    paths = (os.fspath(_core.component_library()), _native.__file__)
    if paths not in _builds:
        _builds[paths] = file_digest(paths[0]) + ":" + file_digest(paths[1])
    return _builds[paths]


def case_key(source: tuple, overrides: Mapping, build: str, digests: Digests | None = None) -> str | None:
    """The key of one case of a sweep: source is the base as portable_source()
    gives it, overrides the case's nested overrides, digests those of the
    sweep's input files (default: each file read now). None when the case's
    description cannot be read (the case reports that error when it runs,
    and is never stored)."""
    kind, payload, name, folder = source
    digests = digests or Digests()
    try:
        files = _native.input_files(kind, payload, name, folder, dict(overrides) or None)
        contents = [digests(f) for f in files]
    except (Exception, RecursionError):  # noqa: BLE001 - the case's run reports it
        return None
    identity = canonical({"format": FORMAT, "kind": kind, "base": payload, "overrides": overrides,
                          "inputs": contents, "build": build})
    return hashlib.sha256(identity.encode()).hexdigest()[:32]


def _fsync_folder(folder: pathlib.Path) -> None:
    with contextlib.suppress(OSError):
        fd = os.open(folder, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)


def _write_atomically(target: pathlib.Path, data: bytes) -> None:
    """`data` into a temporary file beside `target`, flushed to disk and
    renamed onto it: target is whole, old or new, whatever interrupts the
    write. The temporary's name is chosen before it exists, so that it is
    removed whatever interrupts the writer (a signal included) but a kill;
    it holds the writer's process id, by which a later Store removes it."""
    temporary = target.parent / f".{target.name}.{os.getpid()}.{secrets.token_hex(6)}.tmp"
    try:
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(temporary, target)
    finally:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(temporary)
    _fsync_folder(target.parent)


def _writer_is_gone(temporary: pathlib.Path) -> bool:
    """True when the process named in a temporary's name no longer runs."""
    parts = temporary.name.split(".")
    pid = parts[-3] if len(parts) >= 4 else ""
    if not pid.isdigit():
        return False
    try:
        os.kill(int(pid), 0)
    except ProcessLookupError:
        return True
    except OSError:
        return False
    return False


class Store:
    """A sweep's results store in `path`: see sweep(store=...).

    Store(path) opens the store a sweep made there, and refuses a path that
    holds none; Store(path, create=True) also makes a new store in a missing
    or empty folder (never in a folder holding other files).

    cases            DataFrame, one row per stored case (index: the case's
                     key): its overrides and its summary figures
    steps(...)       the kept step columns of the stored cases as one long
                     DataFrame
    len(store), key in store
    """

    def __init__(self, path: str | os.PathLike, *, create: bool = False):
        _core.check_type("Store()", "path", path, (str, os.PathLike), "a path (str or os.PathLike)")
        _core.check_type("Store()", "create", create, (bool, np.bool_), "True or False")
        self._pa = _pyarrow()
        self.path = pathlib.Path(path)
        if self.path.exists() and not self.path.is_dir():
            raise _native.OutputError(f"{self.path}: a store is a folder, but this is a file")
        self._cases_dir = self.path / "cases"
        if not self._cases_dir.is_dir():
            self._make(create)
        self._entries: dict[str, dict] = {}
        self._unsaved = False
        self._saved_at = time.monotonic()
        self._remove_stale_temporaries()
        self.reload()

    def _make(self, create: bool) -> None:
        """A new store in a missing or empty folder, when asked to create one."""
        others = sorted(p.name for p in self.path.iterdir()) if self.path.is_dir() else []
        if not create:
            what = "holds no store" if self.path.is_dir() else "does not exist"
            raise _native.OutputError(
                f"{self.path}: {what} (a store is a folder with a cases/ folder, as sweep(store=...) makes it); "
                "Store(path, create=True) makes a new one in a missing or empty folder")
        if others:
            shown = ", ".join(others[:3]) + (", ..." if len(others) > 3 else "")
            raise _native.OutputError(
                f"{self.path}: a folder that holds no store but other files ({shown}); a new store goes into "
                "a missing or empty folder")
        self._cases_dir.mkdir(parents=True, exist_ok=True)

    # -- reading ------------------------------------------------------------

    def reload(self, own: Mapping[str, dict] | None = None) -> None:
        """Reads the index, and every case file the index does not list yet.
        A file whose size is not the index's (nor that of the row in `own`,
        the rows this Store wrote since) is read as a file the index lacks:
        taken when it reads whole, else named in a warning and left out (its
        case runs again). A damaged index is rebuilt from the case files."""
        entries: dict[str, dict] = {}
        index = self.path / "index.parquet"
        if index.exists():
            try:
                rows = self._index_rows(index)
            except Exception as e:  # noqa: BLE001 - any damage: the case files hold it all
                rows = []
                warnings.warn(f"{index}: damaged ({type(e).__name__}: {_first_line(e)}); rebuilt from the case "
                              "files", stacklevel=3)
                self._unsaved = True
            for row in rows:
                entries[row["key"]] = row
        on_disk = {p.stem: p for p in self._cases_dir.glob("*.parquet")}
        for key in list(entries.keys() | (own or {}).keys()):
            file = on_disk.get(key)
            if file is None:
                entries.pop(key, None)  # its file was removed
                continue
            size = file.stat().st_size
            rows = [r for r in ((own or {}).get(key), entries.get(key)) if r is not None and r.get("size") == size]
            # Else the file is read below (a row of an older index has no size).
            entries.pop(key, None)
            if rows:
                entries[key] = rows[0]
        for key in sorted(on_disk.keys() - entries.keys()):
            entry = self._entry_of_file(on_disk[key])
            if entry is not None:
                entries[key] = entry
                self._unsaved = True
        self._entries = entries

    def _index_rows(self, index: pathlib.Path) -> list[dict]:
        """The index's rows, checked against the checksum of its rows it
        carries in its metadata (an index of an older version has none: its
        rows have no sizes, and every case file is then read)."""
        table = self._read_parquet(index)
        rows = table.to_pylist()
        recorded = (table.schema.metadata or {}).get(INDEX_METADATA_KEY)
        if recorded is not None and recorded.decode() != _rows_digest(rows):
            raise ValueError("its rows are not those its checksum was made of")
        return rows

    def _damaged(self, file: pathlib.Path, why: str) -> None:
        warnings.warn(f"{file}: damaged ({why}); its case runs again on the next sweep into this store",
                      stacklevel=4)

    def _entry_of_file(self, file: pathlib.Path) -> dict | None:
        """The index's row of a case file it lacks, from the file itself once
        it reads whole; None for a file that does not."""
        pa = self._pa
        try:
            data = file.read_bytes()
            table = self._read_parquet(pa.BufferReader(data))
            meta = json.loads((table.schema.metadata or {})[METADATA_KEY])
            entry = {"key": meta["key"], "file": f"cases/{file.name}", "columns": json.dumps(meta["columns"]),
                     "overrides": json.dumps(meta["overrides"]), "summary": json.dumps(meta["summary"]),
                     "calendar_year": int(meta["calendar_year"]), "size": len(data),
                     "sha256": hashlib.sha256(data).hexdigest()}
        except Exception as e:  # noqa: BLE001 - damaged, or no case file of ours
            self._damaged(file, f"not a whole case file: {type(e).__name__}: {_first_line(e)}")
            return None
        return entry

    def _case_bytes(self, key: str) -> bytes | None:
        """The bytes of the case's file when they are those the index
        recorded (else the case is left out, named in a warning: None)."""
        entry = self._entries[key]
        file = self.path / entry["file"]
        try:
            data = file.read_bytes()
        except OSError as e:
            why = f"cannot be read: {e.strerror}"
        else:
            if len(data) == entry["size"] and hashlib.sha256(data).hexdigest() == entry["sha256"]:
                return data
            why = (f"{len(data)} bytes where the index says {entry['size']}" if len(data) != entry["size"]
                   else "its checksum is not the index's")
        self._damaged(file, why)
        del self._entries[key]
        self._unsaved = True
        return None

    def __len__(self) -> int:
        return len(self._entries)

    def __contains__(self, key: object) -> bool:
        return key in self._entries

    def __repr__(self) -> str:
        return f"<pond417.Store {self.path}: {len(self)} cases>"

    def has(self, key: str | None, columns: Sequence[str]) -> bool:
        """True when the case `key` is stored with at least `columns`, in a
        file whose checksum is the index's (a damaged one is named in a
        warning, and its case runs again)."""
        entry = self._entries.get(key) if key is not None else None
        if entry is None or not set(columns) <= set(json.loads(entry["columns"])):
            return False
        return self._case_bytes(key) is not None

    def columns(self, key: str | None) -> list[str]:
        """The step columns stored for the case `key` (none when it is not stored)."""
        entry = self._entries.get(key) if key is not None else None
        return json.loads(entry["columns"]) if entry is not None else []

    def summary(self, key: str) -> dict:
        """The stored case's summary, as run_batch gave it."""
        return json.loads(self._entries[key]["summary"])

    @property
    def cases(self) -> pd.DataFrame:
        rows = []
        for key, entry in self._entries.items():
            row = {"case": key, **json.loads(entry["overrides"])}
            row.update(_core.summary_columns(json.loads(entry["summary"])))
            rows.append(row)
        table = pd.DataFrame(rows)
        return table.set_index("case") if rows else table

    def steps(self, columns: Iterable[str] | None = None, cases: Iterable[str] | None = None,
              overrides: bool = True) -> pd.DataFrame:
        """The kept step columns of the stored cases (all, or the keys in
        `cases`) as one long DataFrame: a row per case and step, with the
        columns `case` (its key), its overrides (when `overrides`; NaN where
        a case leaves a key as the description has it), `time` (the end of
        the step) and the step columns (all kept ones, or `columns`)."""
        keys = list(self._entries) if cases is None else list(cases)
        unknown = [k for k in keys if k not in self._entries]
        if unknown:
            raise KeyError(f"{self.path}: no stored case {', '.join(unknown[:3])}")
        wanted = None if columns is None else ["time", *[c for c in columns if c != "time"]]
        frames = []
        for key in keys:
            entry = self._entries[key]
            data = self._case_bytes(key)
            if data is None:
                raise _native.InputError(f"{self.path / entry['file']}: damaged (see the warning); sweep() into "
                                         "this store again to run its case again")
            frame = self._read_parquet(self._pa.BufferReader(data), columns=wanted).to_pandas()
            frame.insert(0, "case", key)
            if overrides:
                for i, (name, value) in enumerate(json.loads(entry["overrides"]).items(), start=1):
                    frame.insert(i, name, [value] * len(frame))
            frames.append(frame)
        table = pd.concat(frames, ignore_index=True) if frames else pd.DataFrame(columns=["case", "time"])
        # The unit of each step column, as Result.steps gives them.
        units = _core.units_of_columns()
        table.attrs["units"] = {c: units[c] for c in table.columns if c in units}
        return table

    # -- writing ------------------------------------------------------------

    def add(self, key: str, overrides: Mapping[str, Any], summary: Mapping, kept: Mapping) -> None:
        """Stores one finished case: `kept` holds time_h, calendar_year and
        the kept columns (numpy arrays). The case's file is whole or absent;
        the index follows within INDEX_SECONDS (or at save())."""
        pa = self._pa
        kept_columns = [c for c in kept if c not in ("time_h", "calendar_year")]
        times = _core.step_end_times(kept["time_h"], int(kept["calendar_year"]))
        arrays = {"time": pa.array(times.to_numpy())}
        for c in kept_columns:
            arrays[c] = pa.array(np.asarray(kept[c], dtype=float))
        meta = {"format": FORMAT, "key": key, "columns": kept_columns, "overrides": dict(overrides),
                "summary": dict(summary), "calendar_year": int(kept["calendar_year"])}
        # The summary keeps its order (that of the sweep table's columns).
        text = json.dumps(meta, default=_jsonable, allow_nan=True)
        table = pa.table(arrays).replace_schema_metadata({METADATA_KEY: text.encode()})
        target = self._cases_dir / f"{key}.parquet"
        data = self._parquet_bytes(table)
        _write_atomically(target, data)
        self._entries[key] = {"key": key, "file": f"cases/{target.name}", "columns": json.dumps(kept_columns),
                              "overrides": json.dumps(meta["overrides"], default=_jsonable),
                              "summary": json.dumps(meta["summary"]), "calendar_year": meta["calendar_year"],
                              "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
        self._unsaved = True
        if time.monotonic() - self._saved_at >= INDEX_SECONDS:
            self.save()

    def save(self) -> None:
        """Rewrites the index (under the store's lock, merged with what other
        sweeps into the same store wrote meanwhile)."""
        if not self._unsaved:
            return
        pa = self._pa
        with open(self.path / ".lock", "a") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.reload(own=self._entries)
            rows = list(self._entries.values())
            table = pa.table({n: pa.array([r[n] for r in rows], type=pa.int64() if n in ("calendar_year", "size")
                                          else pa.string()) for n in INDEX_COLUMNS})
            table = table.replace_schema_metadata({INDEX_METADATA_KEY: _rows_digest(table.to_pylist()).encode()})
            _write_atomically(self.path / "index.parquet", self._parquet_bytes(table, statistics=False))
        self._unsaved = False
        self._saved_at = time.monotonic()

    def _parquet_bytes(self, table, statistics: bool = True) -> bytes:
        """The table as a Parquet file whose pages carry their CRC (checked
        on reading)."""
        sink = self._pa.BufferOutputStream()
        self._pa.parquet.write_table(table, sink, write_page_checksum=True, write_statistics=statistics)
        return sink.getvalue().to_pybytes()

    def _read_parquet(self, source, columns=None):
        return self._pa.parquet.read_table(source, columns=columns, page_checksum_verification=True)

    def _remove_stale_temporaries(self) -> None:
        """Removes the temporary files of writers that are gone."""
        now = time.time()
        for folder in (self.path, self._cases_dir):
            for p in folder.glob(".*.tmp"):
                with contextlib.suppress(OSError):
                    if _writer_is_gone(p) or now - p.stat().st_mtime > STALE_SECONDS:
                        p.unlink()


def _rows_digest(rows: list[dict]) -> str:
    return hashlib.sha256(canonical(rows).encode()).hexdigest()


def _first_line(e: BaseException) -> str:
    return (str(e).splitlines() or [""])[0][:160]
