"""Finding libkdat and declaring the C functions the package calls."""

import ctypes
import os
import sys

_WINDOWS = sys.platform == "win32"
LIBRARY_NAME = "kdat.dll" if _WINDOWS else "libkdat.so.0"

ERROR_TEXT_BYTES = 1024


class KdatError(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("text", ctypes.c_char * ERROR_TEXT_BYTES)]


class KdatEntry(ctypes.Structure):
    _fields_ = [
        ("number", ctypes.c_int32),
        ("name_bytes", ctypes.c_void_p),
        ("name_length", ctypes.c_size_t),
        ("name", ctypes.c_char_p),
        ("size", ctypes.c_uint32),
        ("packed_size", ctypes.c_uint32),
        ("offset", ctypes.c_uint32),
        ("compressed", ctypes.c_int),
    ]


class KdatExtractOptions(ctypes.Structure):
    _fields_ = [
        ("include", ctypes.POINTER(ctypes.c_char_p)),
        ("include_count", ctypes.c_size_t),
        ("exclude", ctypes.POINTER(ctypes.c_char_p)),
        ("exclude_count", ctypes.c_size_t),
        ("keep_existing", ctypes.c_int),
        ("threads", ctypes.c_int),
    ]


class KdatExtractResult(ctypes.Structure):
    _fields_ = [("written", ctypes.c_uint64), ("skipped", ctypes.c_uint64), ("failed", ctypes.c_uint64)]


ProblemCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p)
FailureCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.POINTER(KdatError))

_p = ctypes.POINTER
_ERR = _p(KdatError)
_SIGNATURES = {
    "kdat_version": (ctypes.c_char_p, []),
    "kdat_status_text": (ctypes.c_char_p, [ctypes.c_int]),
    "kdat_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, _p(ctypes.c_void_p), _ERR]),
    "kdat_close": (None, [ctypes.c_void_p]),
    "kdat_entry_count": (ctypes.c_int32, [ctypes.c_void_p]),
    "kdat_entry_at": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int32, _p(KdatEntry), _ERR]),
    "kdat_name_block": (ctypes.c_int, [ctypes.c_void_p, _p(ctypes.c_void_p), _p(ctypes.c_size_t), _ERR]),
    "kdat_find": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, _p(ctypes.c_int32), _ERR]),
    "kdat_read": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_size_t,
                                 _p(ctypes.c_size_t), _ERR]),
    "kdat_reader_open": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int32, _p(ctypes.c_void_p), _ERR]),
    "kdat_reader_read": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                        _p(ctypes.c_size_t), _ERR]),
    "kdat_reader_close": (None, [ctypes.c_void_p]),
    "kdat_test_entry": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int32, _ERR]),
    "kdat_test": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ProblemCallback, ctypes.c_void_p,
                                 _p(ctypes.c_uint64), _ERR]),
    "kdat_extract": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, _p(KdatExtractOptions), FailureCallback,
                                    ctypes.c_void_p, _p(KdatExtractResult), _ERR]),
    "kdat_extract_entry": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int, _ERR]),
}


def _installed_path():
    try:
        from . import _installed  # written by `cmake --install`; absent in the source tree
    except ImportError:
        return None
    return getattr(_installed, "LIBRARY", None)


def _candidates():
    """Where the library may be, best first: (path or name, whether it was asked for)."""
    chosen = os.environ.get("KDAT_LIBRARY")
    if chosen:
        # A library named by the caller is the one wanted: no other is tried.
        return [(chosen, True)]
    found = []
    installed = _installed_path()
    if installed:
        found.append((installed, False))
    beside = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), LIBRARY_NAME)
    if os.path.exists(beside):
        found.append((beside, False))
    found.append((LIBRARY_NAME, False))
    return found


def _declare(library):
    for name, (restype, argtypes) in _SIGNATURES.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes
    return library


def load():
    """The loaded libkdat, found in the order the package documents."""
    tried = []
    for where, asked in _candidates():
        try:
            return _declare(ctypes.CDLL(where))
        except OSError as failure:
            tried.append("%s (%s)" % (where, failure))
            if asked:
                break
    raise ImportError("kdat: cannot load libkdat; tried " + "; ".join(tried))


lib = load()
