"""The zipfile-shaped calls of kdat.Archive on a small archive."""

import array

import kdat
import pytest

from conftest import Entry

ENTRIES = [
    Entry("readme.txt", b"hello\n"),
    Entry("maps\\town.map", b"T" * 3000, compress=True),
    Entry("Maps/Sea.map", b"sea", compress=True),
    Entry("empty.bin", b""),
    Entry("readme.txt", b"second copy\n"),  # the later of two names wins lookups
]


@pytest.fixture
def archive(write_archive):
    with kdat.open(write_archive(ENTRIES)) as opened:
        yield opened


def test_directory_in_order(archive):
    assert len(archive) == 5
    assert archive.namelist() == ["readme.txt", "maps\\town.map", "Maps/Sea.map", "empty.bin", "readme.txt"]
    infos = list(archive)
    assert infos == archive.infolist()
    assert [i.number for i in infos] == [1, 2, 3, 4, 5]
    town = infos[1]
    assert (town.name, town.name_bytes, town.size, town.compressed) == ("maps\\town.map", b"maps\\town.map", 3000, True)
    assert town.packed_size > 0 and town.offset == 16 + 6
    assert infos[0].packed_size == 0 and not infos[0].compressed and infos[0].offset == 16
    assert "maps\\\\town.map" in repr(town) and "#2" in repr(town)


@pytest.mark.parametrize("which, expected", [
    ("readme.txt", b"second copy\n"),       # the last of duplicates
    ("README.TXT", b"second copy\n"),       # case does not matter
    ("maps/town.map", b"T" * 3000),         # nor the direction of slashes
    ("maps\\sea.map", b"sea"),
    ("#1", b"hello\n"),                     # as listed
    (1, b"hello\n"),                        # a number from 1
    (b"empty.bin", b""),
])
def test_read_by_name_or_number(archive, which, expected):
    assert archive.read(which) == expected
    assert which in archive
    assert archive.getinfo(which).size == len(expected)


def test_read_by_info_takes_that_entry_not_the_name(archive):
    first = archive.infolist()[0]
    assert archive.read(first) == b"hello\n"


@pytest.mark.parametrize("which", ["nothing.txt", "#6", 0, 6, "readme.txt\0x"])
def test_missing_entry_is_a_key_error(archive, which):
    assert which not in archive
    with pytest.raises(KeyError):
        archive.read(which)
    with pytest.raises(kdat.NoEntryError):
        archive.getinfo(which)


def test_readinto_fills_caller_buffers(archive):
    for buffer in (bytearray(4000), memoryview(bytearray(3000)), array.array("I", [0] * 1000)):
        assert archive.readinto("maps/town.map", buffer) == 3000
        assert bytes(memoryview(buffer).cast("B")[:3000]) == b"T" * 3000
    assert archive.readinto("empty.bin", bytearray()) == 0


def test_readinto_refuses_small_or_readonly_buffers(archive):
    with pytest.raises(kdat.ArgumentError) as small:
        archive.readinto("maps/town.map", bytearray(2999))
    assert str(small.value).endswith("#2 maps\\town.map: a buffer of 2999 bytes cannot hold its 3000")
    assert isinstance(small.value, ValueError)
    with pytest.raises(TypeError):
        archive.readinto("readme.txt", b"x" * 100)


def test_readinto_numpy_array(archive):
    numpy = pytest.importorskip("numpy")
    buffer = numpy.zeros(3000, dtype=numpy.uint8)
    assert archive.readinto("maps/town.map", buffer) == 3000
    assert bytes(buffer) == b"T" * 3000


def test_open_streams_like_a_file(archive):
    with archive.open("maps/town.map") as stream:
        assert stream.readable()
        assert stream.read(10) == b"T" * 10
        buffer = bytearray(100)
        assert stream.readinto(buffer) == 100
        assert stream.read() == b"T" * 2890
        assert stream.read(1) == b""
    assert stream.closed


def test_closed_archive_refuses_calls_and_closes_its_streams(write_archive):
    archive = kdat.open(write_archive(ENTRIES))
    stream = archive.open("readme.txt")
    archive.close()
    assert stream.closed
    with pytest.raises(ValueError):
        archive.read("readme.txt")
    archive.close()  # twice is harmless


def test_library_version_is_kdats(run_kdat):
    assert run_kdat("--version").stdout.decode().split()[-1] == kdat.library_version()
