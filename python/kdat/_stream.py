"""Reading one entry's bytes in order, a chunk at a time."""

import ctypes
import io

from . import _buffers
from ._errors import error_from
from ._library import KdatError, lib


class EntryFile(io.BufferedIOBase):
    """The binary file object Archive.open() returns, over libkdat's
    kdat_reader: memory stays a few MiB whatever the entry's size.

    A fault in the entry's stream is raised by the read that reaches it,
    after the bytes inflated before it: read(n) and readinto() return the
    bytes they got and raise at the next call, as kdat_reader_read does.
    read() with no size raises at once, with the bytes it got in the
    exception's ``partial``. Only a clean end vouches for the bytes: a
    stream damaged in its middle may inflate to wrong bytes before the
    damage shows.
    """

    def __init__(self, archive, index, info):
        super().__init__()
        self._archive = archive
        self.info = info
        self.name = info.name
        self._handle = None
        self._left = info.size  # bytes the entry should still give
        self._fault = None
        handle = ctypes.c_void_p()
        error = KdatError()
        if lib.kdat_reader_open(archive._live_handle(), index, ctypes.byref(handle), ctypes.byref(error)) != 0:
            raise error_from(error)
        self._handle = handle
        archive._streams.add(self)

    def readable(self):
        return True

    def _fill(self, target, capacity):
        """Up to `capacity` next bytes into the ctypes array or address
        `target`; a fault after some bytes is kept for the next call."""
        if self._handle is None:
            raise ValueError("kdat: read from a closed entry")
        if self._fault is not None:
            raise self._fault
        length = ctypes.c_size_t()
        error = KdatError()
        status = lib.kdat_reader_read(self._handle, target, capacity, ctypes.byref(length), ctypes.byref(error))
        self._left -= length.value
        if status != 0:
            self._fault = error_from(error)
            if length.value == 0:
                raise self._fault
        return length.value

    def _wanted(self, size):
        # At the end of the entry's bytes one more byte is asked for, so
        # that the stream's verdict is heard rather than assumed.
        return max(min(size, self._left), 1)

    def read(self, size=-1):
        if size is None or size < 0:
            return self._read_rest()
        if size == 0:
            return b""
        return _buffers.filled_bytes(self._wanted(size), self._fill)

    read1 = read

    def _read_rest(self):
        pieces = []
        try:
            while True:
                piece = self.read(max(self._left, 1))
                if not piece:
                    return b"".join(pieces)
                pieces.append(piece)
        except Exception as fault:
            fault.partial = b"".join(pieces)
            raise

    def readinto(self, buffer):
        target = _buffers.c_array_of(buffer)
        if target is None:
            return 0
        return self._fill(target, len(target))

    readinto1 = readinto

    def close(self):
        handle, self._handle = self._handle, None
        if handle is not None:
            lib.kdat_reader_close(handle)
            self._archive._streams.discard(self)
        super().close()

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            self.close()
