"""Archive: an open DAT archive, asked about and read as zipfile.ZipFile is."""

import ctypes
import os
import re
import sys
import weakref

from . import _buffers
from ._entry import EntryInfo
from ._errors import NO_ENTRY, OK, SHORT, NoEntryError, class_of, error_from, text_of
from ._library import (FailureCallback, KdatEntry, KdatError, KdatExtractOptions, KdatExtractResult,
                       ProblemCallback, lib)
from ._stream import EntryFile

_WINDOWS = sys.platform == "win32"


def _path_bytes(path):
    """A path as libkdat takes it: the host's bytes on POSIX, UTF-8 on Windows."""
    if _WINDOWS:
        return os.fsdecode(path).encode("utf-8")
    return os.fsencode(path)


def _name_bytes(name):
    # A name given back as namelist() decoded it finds its entry again.
    return name.encode("utf-8", "surrogateescape")


def _glob_array(globs):
    if globs is None:
        return None, 0
    if isinstance(globs, (str, bytes)):
        globs = [globs]
    encoded = [g if isinstance(g, bytes) else _name_bytes(g) for g in globs]
    return (ctypes.c_char_p * len(encoded))(*encoded), len(encoded)


def _raise_for(status, error):
    if status != OK:
        raise error_from(error)


class Archive:
    """A DAT archive open for reading; see kdat.open().

    Entries are named as ``kdat cat`` names them (case and the direction of
    slashes do not matter, the last of several entries of one name is
    taken, "#N" is the entry listed as N), numbered from 1, or given as the
    EntryInfo this archive handed out. Several threads may read one archive
    at once; close() must come after all of them are done.
    """

    def __init__(self, path, encoding=None):
        self.filename = os.fspath(path)
        self.encoding = encoding
        self._streams = weakref.WeakSet()
        self._handle = None
        handle = ctypes.c_void_p()
        error = KdatError()
        wanted = encoding.encode("ascii", "replace") if isinstance(encoding, str) else encoding
        _raise_for(lib.kdat_open(_path_bytes(path), wanted, ctypes.byref(handle), ctypes.byref(error)), error)
        self._handle = handle
        self._count = lib.kdat_entry_count(handle)
        self._names = None
        self._infos = [None] * self._count

    # -- lifetime --------------------------------------------------------

    def close(self):
        """Closes the archive, and every entry still open from it."""
        for stream in list(self._streams):
            stream.close()
        handle, self._handle = self._handle, None
        if handle is not None:
            lib.kdat_close(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()

    def _live_handle(self):
        handle = self._handle
        if handle is None:
            raise ValueError("kdat: the archive is closed")
        return handle

    def __repr__(self):
        state = "closed" if self._handle is None else "%d entries" % self._count
        return "<kdat.Archive %r %s>" % (self.filename, state)

    # -- the directory ---------------------------------------------------

    def __len__(self):
        return self._count

    def namelist(self):
        """Every entry's name, in directory order (duplicates included)."""
        return list(self._all_names())

    def _all_names(self):
        if self._names is None:
            block = ctypes.c_void_p()
            length = ctypes.c_size_t()
            error = KdatError()
            _raise_for(lib.kdat_name_block(self._live_handle(), ctypes.byref(block), ctypes.byref(length),
                                           ctypes.byref(error)), error)
            # One call and one decoding for all names: a NUL is never part
            # of a UTF-8 sequence, so the decoded block splits where the raw one does.
            text = ctypes.string_at(block.value, length.value).decode("utf-8", "surrogateescape") if length.value else ""
            self._names = tuple(text.split("\0")[:-1]) if text else ()
        return self._names

    def _info_at(self, index):
        info = self._infos[index]
        if info is None:
            entry = KdatEntry()
            error = KdatError()
            _raise_for(lib.kdat_entry_at(self._live_handle(), index, ctypes.byref(entry), ctypes.byref(error)), error)
            info = EntryInfo(entry.number, self._all_names()[index],
                             ctypes.string_at(entry.name_bytes, entry.name_length),
                             entry.size, entry.packed_size, entry.offset, bool(entry.compressed))
            self._infos[index] = info
        return info

    def infolist(self):
        """An EntryInfo for every entry, in directory order."""
        return [self._info_at(i) for i in range(self._count)]

    def __iter__(self):
        """The entries' EntryInfo, in directory order."""
        return (self._info_at(i) for i in range(self._count))

    def getinfo(self, name):
        """The EntryInfo of the entry `name` (or number, or EntryInfo);
        NoEntryError, a KeyError, when there is none."""
        return self._info_at(self._index_of(name))

    def __contains__(self, name):
        try:
            self._index_of(name)
        except NoEntryError:
            return False
        return True

    def _index_of(self, which):
        if isinstance(which, EntryInfo):
            index = which.number - 1
            if 0 <= index < self._count and self._info_at(index) == which:
                return index
            raise NoEntryError("%s: no entry #%d %s" % (self.filename, which.number, which.name), NO_ENTRY)
        if isinstance(which, int) and not isinstance(which, bool):
            if 1 <= which <= self._count:
                return which - 1
            raise NoEntryError("%s: no entry #%d" % (self.filename, which), NO_ENTRY)
        if isinstance(which, bytes):
            wanted = which
        elif isinstance(which, str):
            wanted = _name_bytes(which)
        else:
            raise TypeError("kdat: an entry is named by a str, bytes, a number or an EntryInfo, not %s"
                            % type(which).__name__)
        if b"\0" in wanted:
            raise NoEntryError("%s: no entry %s" % (self.filename, text_of(wanted)), NO_ENTRY)
        index = ctypes.c_int32()
        error = KdatError()
        _raise_for(lib.kdat_find(self._live_handle(), wanted, ctypes.byref(index), ctypes.byref(error)), error)
        return index.value

    # -- reading ---------------------------------------------------------

    def read(self, name):
        """The entry's file bytes, exactly as ``kdat cat`` writes them;
        CorruptEntryError when they cannot be read whole."""
        index = self._index_of(name)
        size = self._info_at(index).size
        handle = self._live_handle()
        error = KdatError()
        length = ctypes.c_size_t()
        state = []

        def fill(target, capacity):
            state.append(lib.kdat_read(handle, index, target, capacity, ctypes.byref(length), ctypes.byref(error)))
            return length.value

        data = _buffers.filled_bytes(size, fill)
        if state[0] != OK:
            failure = error_from(error)
            if state[0] == SHORT:
                failure.partial = data
            raise failure
        return data

    def readinto(self, name, buffer):
        """Reads the entry into `buffer`, a writable contiguous object of the
        buffer protocol (bytearray, memoryview, array, numpy array) that
        holds at least the entry's size; returns the bytes written."""
        index = self._index_of(name)
        handle = self._live_handle()
        target = _buffers.c_array_of(buffer)
        capacity = len(target) if target is not None else 0
        error = KdatError()
        length = ctypes.c_size_t()
        _raise_for(lib.kdat_read(handle, index, target, capacity, ctypes.byref(length), ctypes.byref(error)), error)
        return length.value

    def open(self, name, mode="r"):
        """A binary file object that reads the entry from its start, a chunk
        at a time, with memory flat whatever the entry's size."""
        if mode not in ("r", "rb"):
            raise ValueError("kdat: entries open for reading only, not %r" % mode)
        index = self._index_of(name)
        return EntryFile(self, index, self._info_at(index))

    # -- checking and extracting ------------------------------------------

    def test(self, threads=0):
        """Checks every entry as ``kdat test`` does, reading ahead on
        `threads` threads (0: as kdat chooses). Returns the problems found,
        as ``kdat test --json`` reports them: dicts of number, name and problem."""
        problems = []

        def report(_context, number, name, problem):
            problems.append({"number": number, "name": name.decode("utf-8", "surrogateescape"),
                             "problem": text_of(problem)})

        callback = ProblemCallback(report)
        found = ctypes.c_uint64()
        error = KdatError()
        _raise_for(lib.kdat_test(self._live_handle(), threads, callback, None, ctypes.byref(found),
                                 ctypes.byref(error)), error)
        return problems

    def extract(self, name, path=".", keep_existing=False):
        """Writes the entry beneath the folder `path` as ``kdat extract``
        would, and returns the path of the file written."""
        index = self._index_of(name)
        error = KdatError()
        _raise_for(lib.kdat_extract_entry(self._live_handle(), index, _path_bytes(path), int(bool(keep_existing)),
                                          ctypes.byref(error)), error)
        parts = [part for part in re.split(r"[\\/]", self._all_names()[index]) if part]
        return os.path.join(os.fspath(path), *parts)

    def extractall(self, path=".", include=None, exclude=None, keep_existing=False, threads=0):
        """Extracts the entries beneath the folder `path` as ``kdat extract
        -C path`` does: `include` and `exclude` are globs (one, or a list)
        as its -i and -x read them. An entry that fails does not stop the
        others; at the end an Error of the first failure's class is raised,
        whose ``failures`` holds (number, text) for each. Returns a dict of
        the counts written, skipped and failed."""
        includes, include_count = _glob_array(include)
        excludes, exclude_count = _glob_array(exclude)
        options = KdatExtractOptions(includes, include_count, excludes, exclude_count, int(bool(keep_existing)),
                                     threads)
        failures = []

        def failed(_context, number, failure):
            failures.append((number, text_of(failure.contents.text)))

        callback = FailureCallback(failed)
        result = KdatExtractResult()
        error = KdatError()
        status = lib.kdat_extract(self._live_handle(), _path_bytes(path), ctypes.byref(options), callback, None,
                                  ctypes.byref(result), ctypes.byref(error))
        if status != OK:
            failure = class_of(status)(text_of(error.text), status)
            failure.failures = failures
            raise failure
        return {"written": result.written, "skipped": result.skipped, "failed": result.failed}
