"""Archive.open() streams the bytes kdat cat writes, a chunk at a time."""

import random
import zlib

import kdat
import pytest

from conftest import Entry

MIB = 1024 * 1024


def varied_bytes(size, seed):
    # Compressible but not trivially so: runs of random words.
    rng = random.Random(seed)
    words = [bytes(rng.randrange(256) for _ in range(rng.randrange(1, 24))) for _ in range(64)]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words)
    return bytes(out[:size])


BIG = varied_bytes(9 * MIB, 1)  # past the few MiB the library hands out at a time

CASES = [
    ("stored", Entry("a.bin", b"stored bytes\n")),
    ("compressed", Entry("a.bin", varied_bytes(70000, 2), compress=True)),
    ("empty", Entry("a.bin", b"")),
    ("big compressed", Entry("a.bin", BIG, compress=True)),
    ("big stored", Entry("a.bin", BIG)),
    ("short stream", Entry("a.bin", b"y" * 5000, compress=True, size=8000)),
    ("corrupt tail", Entry("a.bin", b"z" * 5000, compress=True, payload=zlib.compress(b"z" * 5000)[:-6] + b"\xff" * 6)),
    ("big corrupt tail", Entry("a.bin", BIG, compress=True, payload=zlib.compress(BIG, 1)[:-6] + b"\xff" * 6)),
]


def streamed(archive, chunk):
    out = bytearray()
    with archive.open("a.bin") as stream:
        try:
            while True:
                piece = stream.read(chunk)
                if not piece:
                    return bytes(out), None
                out += piece
        except kdat.CorruptEntryError as fault:
            return bytes(out), str(fault)


@pytest.mark.parametrize("chunk", [MIB, 4097])
@pytest.mark.parametrize("case, entry", CASES, ids=[c[0] for c in CASES])
def test_stream_gives_kdat_cats_bytes(write_archive, run_kdat, chunk, case, entry):
    path = write_archive([entry])
    cat = run_kdat("cat", path, "a.bin")
    with kdat.open(path) as archive:
        data, fault = streamed(archive, chunk)
    assert (fault is None) == (cat.returncode == 0)
    if fault is not None:
        assert cat.stderr.decode().splitlines()[0] == "kdat: " + fault
    if case == "corrupt tail":
        # cat inflates a small entry whole before writing it, and so writes
        # none of a corrupt one; the reader gives the sound bytes first.
        assert cat.stdout == b"" and data == b"z" * len(data)
    else:
        assert data == cat.stdout


def test_stream_readinto_fills_a_reused_buffer(write_archive):
    with kdat.open(write_archive([Entry("a.bin", BIG, compress=True)])) as archive:
        buffer = bytearray(MIB)
        total = 0
        with archive.open("a.bin") as stream:
            while True:
                n = stream.readinto(buffer)
                if n == 0:
                    break
                assert buffer[:n] == BIG[total:total + n]
                total += n
    assert total == len(BIG)
