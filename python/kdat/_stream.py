"""Reading one entry's bytes in order, a chunk at a time."""

import ctypes
import io

from . import _buffers
from ._errors import error_from
from ._library import KdatError, lib


class EntryStream(io.RawIOBase):
    """The raw reader behind Archive.open(): libkdat's kdat_reader. Memory
    stays a few MiB whatever the entry's size. A fault in the stream is
    raised by the read that reaches it, after every sound byte before it."""

    def __init__(self, archive, index, info):
        super().__init__()
        self._archive = archive
        self.info = info
        self.name = info.name
        handle = ctypes.c_void_p()
        error = KdatError()
        if lib.kdat_reader_open(archive._live_handle(), index, ctypes.byref(handle), ctypes.byref(error)) != 0:
            raise error_from(error)
        self._handle = handle
        archive._streams.add(self)

    def readable(self):
        return True

    def readinto(self, buffer):
        if self._handle is None:
            raise ValueError("kdat: read from a closed entry")
        target = _buffers.c_array_of(buffer)
        if target is None:
            return 0
        length = ctypes.c_size_t()
        error = KdatError()
        status = lib.kdat_reader_read(self._handle, target, len(target), ctypes.byref(length), ctypes.byref(error))
        if status != 0:
            raise error_from(error)
        return length.value

    def close(self):
        handle, self._handle = getattr(self, "_handle", None), None
        if handle is not None:
            lib.kdat_reader_close(handle)
            self._archive._streams.discard(self)
        super().close()
