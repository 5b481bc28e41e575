"""Each fault raises its class, with the line kdat prints for it as str()."""

import kdat
import pytest

from conftest import Entry, archive_bytes

ONE = b"x" * 100

# (case, archive bytes or None for no file, exception class, words the line ends with)
CASES = [
    ("missing file", None, kdat.BadArchiveError, "a.dat: cannot open: No such file or directory"),
    ("not an archive", b"hello world, not an archive", kdat.BadArchiveError, "a.dat: not a DAT archive"),
    ("directory past end", archive_bytes([Entry("a.txt", ONE)], directory_length=3 * 144), kdat.BadArchiveError,
     "a.dat: the directory reaches past the end of the file"),
    ("missing entry", archive_bytes([Entry("b.txt", ONE)]), kdat.NoEntryError, "a.dat: no entry a.txt"),
    ("corrupt stream", archive_bytes([Entry("a.txt", ONE, compress=True, payload=b"\x78\x9c\xff\xff\xff")]),
     kdat.CorruptEntryError, "a.dat: #1 a.txt: compressed data is corrupt"),
    ("too long", archive_bytes([Entry("a.txt", ONE, compress=True, size=50)]), kdat.CorruptEntryError,
     "a.dat: #1 a.txt: inflates to 100 bytes, more than its size of 50"),
    ("too short", archive_bytes([Entry("a.txt", ONE, compress=True, size=150)]), kdat.CorruptEntryError,
     "a.dat: #1 a.txt: inflates to 100 bytes, fewer than its size of 150"),
    ("payload past end", archive_bytes([Entry("a.txt", ONE, offset=5000)]), kdat.CorruptEntryError,
     "a.dat: #1 a.txt: payload reaches past the end of the file"),
]


def read_whole(path):
    with kdat.open(path) as archive:
        return archive.read("a.txt")


def read_streamed(path):
    with kdat.open(path) as archive, archive.open("a.txt") as stream:
        return stream.read()


@pytest.mark.parametrize("reading", [read_whole, read_streamed])
@pytest.mark.parametrize("case, content, error_class, line", CASES, ids=[c[0] for c in CASES])
def test_fault_raises_its_class_with_kdats_line(tmp_path, monkeypatch, run_kdat, reading, case, content,
                                                error_class, line):
    monkeypatch.chdir(tmp_path)
    if content is not None:
        (tmp_path / "a.dat").write_bytes(content)
    with pytest.raises(error_class) as raised:
        reading("a.dat")
    assert str(raised.value) == line
    assert isinstance(raised.value, kdat.Error) and raised.value.code != 0
    # The same line, word for word, as kdat cat prints it.
    assert run_kdat("cat", "a.dat", "a.txt").stderr.decode().splitlines()[0] == "kdat: " + line


def test_missing_entry_is_a_key_error_with_kdats_text(write_archive):
    with kdat.open(write_archive([Entry("b.txt", ONE)])) as archive:
        with pytest.raises(KeyError) as raised:
            archive.getinfo("a.txt")
    assert str(raised.value).endswith("a.dat: no entry a.txt")  # not KeyError's quoted repr


def test_short_stream_keeps_the_bytes_it_held(write_archive):
    with kdat.open(write_archive([Entry("a.txt", ONE, compress=True, size=150)])) as archive:
        with pytest.raises(kdat.CorruptEntryError) as raised:
            archive.read("a.txt")
    assert raised.value.partial == ONE


def test_streamed_fault_comes_after_the_sound_bytes(write_archive):
    with kdat.open(write_archive([Entry("a.txt", ONE, compress=True, size=150)])) as archive:
        with archive.open("a.txt") as stream:
            assert stream.read(100) == ONE
            with pytest.raises(kdat.CorruptEntryError):
                stream.read(1)


def test_unknown_encoding(write_archive):
    with pytest.raises(kdat.ArgumentError) as raised:
        kdat.open(write_archive([Entry("a.txt", ONE)]), encoding="no-such-code-page")
    assert str(raised.value) == "unknown name encoding no-such-code-page"
    assert isinstance(raised.value, ValueError)
