"""Fixtures of the Python package's tests: archives written byte by byte, and
the kdat program they are compared with (KDAT_PROGRAM)."""

import os
import struct
import subprocess
import zlib

import pytest

HEADER_BYTES = 16
RECORD_BYTES = 144
NAME_BYTES = 128


class Entry:
    """One entry to write: its name's bytes, its file bytes, and how they
    are stored. `payload` replaces the stored or deflated bytes, `size` the
    size the record claims, `offset` where the record says the payload is."""

    def __init__(self, name, data=b"", compress=False, payload=None, size=None, offset=None):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.data = data
        self.compress = compress
        self.payload = payload
        self.size = size
        self.offset = offset


def archive_bytes(entries, directory_offset=None, directory_length=None):
    """A DAT archive: the header, the payloads, then the directory."""
    body = bytearray()
    records = bytearray()
    for entry in entries:
        payload = entry.payload
        if payload is None:
            payload = zlib.compress(entry.data) if entry.compress else entry.data
        offset = HEADER_BYTES + len(body) if entry.offset is None else entry.offset
        size = len(entry.data) if entry.size is None else entry.size
        packed = len(payload) if entry.compress else 0
        body += payload
        records += entry.name.ljust(NAME_BYTES, b"\0")[:NAME_BYTES]
        records += struct.pack("<IIII", offset, size, packed, 0)
    start = HEADER_BYTES + len(body)
    header = b"KDAT" + struct.pack("<III", start if directory_offset is None else directory_offset,
                                   len(records) if directory_length is None else directory_length, 0)
    return header + bytes(body) + bytes(records)


@pytest.fixture
def write_archive(tmp_path):
    """write_archive(entries, name="a.dat", **header) -> the path written."""

    def write(entries, name="a.dat", **header):
        path = tmp_path / name
        path.write_bytes(archive_bytes(entries, **header))
        return str(path)

    return write


@pytest.fixture(scope="session")
def kdat_program():
    program = os.environ.get("KDAT_PROGRAM")
    if not program:
        pytest.skip("KDAT_PROGRAM names no kdat to compare with")
    return program


@pytest.fixture
def run_kdat(kdat_program):
    """run_kdat(*arguments) -> the CompletedProcess of kdat, output as bytes."""

    def run(*arguments, **options):
        return subprocess.run([kdat_program, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              **options)

    return run


def tree_of(root):
    """Every file beneath `root` by its relative path, with its bytes, and
    every folder, with None."""
    tree = {}
    for folder, folders, names in os.walk(root):
        for name in folders:
            tree[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                tree[os.path.relpath(path, root)] = file.read()
    return tree
