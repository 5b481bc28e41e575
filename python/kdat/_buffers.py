"""Bytes objects filled in place by C, and the addresses of callers' buffers."""

import ctypes


def _pythonapi_allocator():
    # On CPython a bytes object can be made uninitialised and filled in
    # place before anyone else sees it: the entry's bytes are copied once,
    # from libkdat straight into the object returned.
    try:
        api = ctypes.pythonapi
        make = api.PyBytes_FromStringAndSize
        address = api.PyBytes_AsString
    except (AttributeError, OSError):
        return None
    make.restype = ctypes.py_object
    make.argtypes = [ctypes.c_void_p, ctypes.c_ssize_t]
    address.restype = ctypes.c_void_p
    address.argtypes = [ctypes.py_object]

    def allocate(size):
        made = make(None, size)
        return made, address(made)

    return allocate


_allocate_in_place = _pythonapi_allocator()


def filled_bytes(size, fill):
    """A bytes object of `size` bytes written by fill(address, capacity),
    which returns how many it wrote; fewer give a shorter object."""
    if size > 0 and _allocate_in_place is not None:
        made, address = _allocate_in_place(size)
        written = fill(address, size)
        return made if written == size else made[:written]
    scratch = bytearray(size)
    written = fill(c_array_of(scratch), size)
    return bytes(memoryview(scratch)[:written])


def writable_view(buffer):
    """The caller's buffer as a flat view of unsigned bytes, or TypeError."""
    view = memoryview(buffer)
    if view.readonly:
        raise TypeError("kdat: the buffer is read-only")
    if not view.c_contiguous:
        raise TypeError("kdat: the buffer is not contiguous")
    if view.format != "B" or view.ndim != 1:
        view = view.cast("B")
    return view


def c_array_of(buffer):
    """A writable buffer as a ctypes array over the same memory, to pass for
    a void*: while the array lives, the buffer cannot be resized or freed."""
    view = writable_view(buffer)
    if view.nbytes == 0:
        return None
    return (ctypes.c_char * view.nbytes).from_buffer(view)
