"""extract(), extractall() and test() against kdat extract and kdat test."""

import json
import os

import kdat
import pytest

from conftest import Entry, tree_of

ENTRIES = [
    Entry("readme.txt", b"hello\n"),
    Entry("maps\\town.map", b"T" * 3000, compress=True),
    Entry("maps/sea/deep.map", b"deep", compress=True),
    Entry("sounds\\bell.wav", b"RIFF...."),
    Entry("..\\evil.txt", b"out of the tree"),
    Entry("notes/broken.txt", b"b" * 500, compress=True, payload=b"\x78\x9c\xff\xff\xff"),
]


@pytest.mark.parametrize("include, exclude", [
    (None, None),
    (["*.map"], None),
    (None, ["maps"]),
    (["maps/*", "*.txt"], ["deep.map"]),
])
def test_extractall_writes_kdat_extracts_tree(tmp_path, write_archive, run_kdat, include, exclude):
    archive_path = write_archive(ENTRIES)
    arguments = []
    for glob in include or []:
        arguments += ["-i", glob]
    for glob in exclude or []:
        arguments += ["-x", glob]
    ran = run_kdat("extract", "-C", str(tmp_path / "by-kdat"), *arguments, archive_path)
    with kdat.open(archive_path) as archive:
        try:
            counts = archive.extractall(str(tmp_path / "by-python"), include=include, exclude=exclude)
            failures = []
        except kdat.Error as raised:
            failures = raised.failures
            assert str(raised) == failures[0][1]
    assert tree_of(tmp_path / "by-python") == tree_of(tmp_path / "by-kdat")
    kdat_failures = [line[len("kdat: "):] for line in ran.stderr.decode().splitlines() if line.startswith("kdat: ")
                     and "#" in line]
    assert [text for _number, text in failures] == kdat_failures
    assert (ran.returncode == 0) == (not failures)
    if not failures:
        written = [path for path, data in tree_of(tmp_path / "by-python").items() if data is not None]
        assert counts["failed"] == 0 and counts["written"] == len(written)
    assert not os.path.exists(tmp_path / "evil.txt")


def test_extractall_of_a_glob_that_matches_nothing_writes_nothing(tmp_path, write_archive, run_kdat):
    # kdat extract calls the glob a mistake (status 1); the library just
    # chooses no entry.
    archive_path = write_archive(ENTRIES)
    ran = run_kdat("extract", "-C", str(tmp_path / "by-kdat"), "-i", "nothing.*", archive_path)
    assert ran.returncode == 1
    with kdat.open(archive_path) as archive:
        assert archive.extractall(str(tmp_path / "by-python"), include="nothing.*") == \
            {"written": 0, "skipped": 0, "failed": 0}
    assert tree_of(tmp_path / "by-python") == tree_of(tmp_path / "by-kdat") == {}


def test_extractall_raises_the_first_failures_class_with_all_failures(tmp_path, write_archive):
    with kdat.open(write_archive(ENTRIES)) as archive:
        with pytest.raises(kdat.UnsafeNameError) as raised:
            archive.extractall(str(tmp_path / "out"))
    assert [number for number, _text in raised.value.failures] == [5, 6]
    assert raised.value.failures[1][1].endswith("#6 notes/broken.txt: compressed data is corrupt")


def test_extract_one_entry_returns_its_path(tmp_path, write_archive):
    with kdat.open(write_archive(ENTRIES)) as archive:
        written = archive.extract("MAPS/SEA/DEEP.MAP", str(tmp_path / "out"))
        assert written == os.path.join(str(tmp_path / "out"), "maps", "sea", "deep.map")
        assert open(written, "rb").read() == b"deep"
        with pytest.raises(kdat.UnsafeNameError):
            archive.extract(5, str(tmp_path / "out"))
    assert tree_of(tmp_path / "out") == {"maps": None, os.path.join("maps", "sea"): None,
                                         os.path.join("maps", "sea", "deep.map"): b"deep"}


def test_test_reports_what_kdat_test_json_does(write_archive, run_kdat):
    archive_path = write_archive(ENTRIES + [Entry("short.bin", b"s" * 10, compress=True, size=20),
                                            Entry("past.bin", b"p", offset=99999)])
    reported = json.loads(run_kdat("test", "--json", "-j", "1", archive_path).stdout)["problems"]
    with kdat.open(archive_path) as archive:
        for threads in (1, 3):
            assert archive.test(threads=threads) == reported
    assert [p["number"] for p in reported] == [5, 6, 7, 8]


def test_test_of_a_sound_archive_finds_nothing(write_archive):
    with kdat.open(write_archive(ENTRIES[:4])) as archive:
        assert archive.test() == []
