"""A sweep's results store: every finished case kept on disk, so that a sweep
run again with the same store runs only the cases it lacks.

A store is a folder:

    cases/<key>.parquet   one file per finished case: the step columns kept
                          (`time` and those asked for), and in the file's
                          metadata the case's summary, overrides and key
    index.parquet         one row per stored case (key, file, columns,
                          overrides, summary): a table of contents, rewritten
                          as cases finish; rebuilt from the case files when
                          it lags behind them (after a crash)
    .lock                 taken while the index is rewritten

A case is keyed by a hash of everything its results follow from: the base
description's text (or tables) with the case's overrides, the contents of
every file it reads (the weather file, CSV series) and the build of the
component and the simulator (the bytes of libtype417.so and of the extension
module). Change any of them and the case runs again; the old file stays
until removed. Each file is written whole into a temporary file and renamed
into place (after fsync), so a killed sweep leaves whole files or none.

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
import tempfile
import time
from collections.abc import Iterable, Mapping, Sequence
from typing import Any

import numpy as np
import pandas as pd

from . import _core, _native

FORMAT = 1
METADATA_KEY = b"pond417"
# The index is rewritten at most this often while cases finish (and always at
# the end of a sweep, and when it stops).
INDEX_SECONDS = 2.0
# Temporary files older than this in a store were left by dead writers.
STALE_SECONDS = 600.0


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


class _Digests:
    """SHA-256 digests of files, each read once while it stays unchanged."""

    def __init__(self) -> None:
        self._known: dict[tuple, str] = {}

    def __call__(self, path: str | os.PathLike) -> str:
        st = os.stat(path)
        mark = (os.fspath(path), st.st_size, st.st_mtime_ns, st.st_ino)
        digest = self._known.get(mark)
        if digest is None:
            h = hashlib.sha256()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    h.update(block)
            digest = self._known[mark] = h.hexdigest()
        return digest


_digests = _Digests()


def build_id() -> str:
    """The component library's and the extension module's bytes, hashed."""
    return _digests(_core.component_library()) + ":" + _digests(_native.__file__)


def case_key(source: tuple, overrides: Mapping, build: str) -> str | None:
    """The key of one case of a sweep: source is the base as portable_source()
    gives it, overrides the case's nested overrides. None when the case's
    description cannot be read (the case reports that error when it runs,
    and is never stored)."""
    kind, payload, name, folder = source
    try:
        files = _native.input_files(kind, payload, name, folder, dict(overrides) or None)
        contents = [_digests(f) for f in files]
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


def _write_atomically(target: pathlib.Path, write) -> None:
    """write(temporary path) then fsync and rename onto target; no partial file on failure."""
    fd, temporary = tempfile.mkstemp(prefix=f".{target.name}.", suffix=".tmp", dir=target.parent)
    os.close(fd)
    try:
        write(temporary)
        with open(temporary, "rb+") as f:
            os.fsync(f.fileno())
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    _fsync_folder(target.parent)


class Store:
    """A sweep's results store in `path` (created when missing): see sweep(store=...).

    cases            DataFrame, one row per stored case (index: the case's
                     key): its overrides and its summary figures
    steps(...)       the kept step columns of the stored cases as one long
                     DataFrame
    len(store), key in store
    """

    def __init__(self, path: str | os.PathLike):
        _core.check_type("Store()", "path", path, (str, os.PathLike), "a path (str or os.PathLike)")
        self._pa = _pyarrow()
        self.path = pathlib.Path(path)
        if self.path.exists() and not self.path.is_dir():
            raise _native.OutputError(f"{self.path}: a store is a folder, but this is a file")
        self._cases_dir = self.path / "cases"
        self._cases_dir.mkdir(parents=True, exist_ok=True)
        self._entries: dict[str, dict] = {}
        self._unsaved = False
        self._saved_at = time.monotonic()
        self._remove_stale_temporaries()
        self.reload()

    # -- reading ------------------------------------------------------------

    def reload(self) -> None:
        """Reads the index, and every case file the index does not list yet."""
        entries: dict[str, dict] = {}
        index = self.path / "index.parquet"
        if index.exists():
            for row in self._pa.parquet.read_table(index).to_pylist():
                entries[row["key"]] = row
        on_disk = {p.stem for p in self._cases_dir.glob("*.parquet")}
        for key in [k for k in entries if k not in on_disk]:
            del entries[key]  # its file was removed
        for key in sorted(on_disk - entries.keys()):
            entry = self._entry_of_file(self._cases_dir / f"{key}.parquet")
            if entry is not None:
                entries[key] = entry
                self._unsaved = True
        self._entries = entries

    def _entry_of_file(self, file: pathlib.Path) -> dict | None:
        try:
            metadata = self._pa.parquet.read_schema(file).metadata or {}
            meta = json.loads(metadata[METADATA_KEY])
        except Exception:  # noqa: BLE001 - not a case file of ours: ignored
            return None
        return {"key": meta["key"], "file": f"cases/{file.name}", "columns": json.dumps(meta["columns"]),
                "overrides": json.dumps(meta["overrides"]), "summary": json.dumps(meta["summary"]),
                "calendar_year": int(meta["calendar_year"])}

    def __len__(self) -> int:
        return len(self._entries)

    def __contains__(self, key: object) -> bool:
        return key in self._entries

    def __repr__(self) -> str:
        return f"<pond417.Store {self.path}: {len(self)} cases>"

    def has(self, key: str | None, columns: Sequence[str]) -> bool:
        """True when the case `key` is stored with at least `columns`."""
        entry = self._entries.get(key) if key is not None else None
        return entry is not None and set(columns) <= set(json.loads(entry["columns"]))

    def columns(self, key: str | None) -> list[str]:
        """The step columns stored for the case `key` (none when it is not stored)."""
        entry = self._entries.get(key) if key is not None else None
        return json.loads(entry["columns"]) if entry is not None else []

    def summary(self, key: str) -> dict:
        """The stored case's summary, as run_batch gave it."""
        return json.loads(self._entries[key]["summary"])

    @property
    def cases(self) -> pd.DataFrame:
        from ._sweep import _figures  # the sweep table's columns

        rows = []
        for key, entry in self._entries.items():
            row = {"case": key, **json.loads(entry["overrides"])}
            summary = json.loads(entry["summary"])
            row.update(_figures(summary))
            row["warnings"] = list(summary.get("warnings", []))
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
            frame = self._pa.parquet.read_table(self.path / entry["file"], columns=wanted).to_pandas()
            frame.insert(0, "case", key)
            if overrides:
                for i, (name, value) in enumerate(json.loads(entry["overrides"]).items(), start=1):
                    frame.insert(i, name, [value] * len(frame))
            frames.append(frame)
        if not frames:
            return pd.DataFrame(columns=["case", "time"])
        return pd.concat(frames, ignore_index=True)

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
        table = pa.table(arrays).replace_schema_metadata({METADATA_KEY: canonical(meta).encode()})
        target = self._cases_dir / f"{key}.parquet"
        _write_atomically(target, lambda path: pa.parquet.write_table(table, path))
        self._entries[key] = {"key": key, "file": f"cases/{target.name}", "columns": json.dumps(kept_columns),
                              "overrides": json.dumps(meta["overrides"], default=_jsonable),
                              "summary": json.dumps(meta["summary"]), "calendar_year": meta["calendar_year"]}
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
            mine = self._entries
            self.reload()
            self._entries.update(mine)
            rows = list(self._entries.values())
            names = ["key", "file", "columns", "overrides", "summary", "calendar_year"]
            table = pa.table({n: pa.array([r[n] for r in rows], type=pa.int64() if n == "calendar_year"
                                          else pa.string()) for n in names})
            _write_atomically(self.path / "index.parquet", lambda path: pa.parquet.write_table(table, path))
        self._unsaved = False
        self._saved_at = time.monotonic()

    def _remove_stale_temporaries(self) -> None:
        now = time.time()
        for folder in (self.path, self._cases_dir):
            for p in folder.glob(".*.tmp"):
                with contextlib.suppress(OSError):
                    if now - p.stat().st_mtime > STALE_SECONDS:
                        p.unlink()
