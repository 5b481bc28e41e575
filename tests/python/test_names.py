"""Names in a code page: converted with encoding=, kept as bytes without."""

import json
import os

import kdat
import pytest

from conftest import Entry, tree_of

RAW = b"caf\xe9\\men\xfc.txt"
ENTRIES = [Entry(RAW, b"menu"), Entry("plain.txt", b"p")]


def test_cp1252_names_convert_as_kdat_converts_them(write_archive, run_kdat):
    path = write_archive(ENTRIES)
    listed = json.loads(run_kdat("list", "--json", "--name-encoding", "cp1252", path).stdout)["entries"]
    with kdat.open(path, encoding="cp1252") as archive:
        assert archive.namelist() == [e["name"] for e in listed] == ["café\\menü.txt", "plain.txt"]
        info = archive.getinfo("café/menü.txt")
        assert (info.number, info.name, info.name_bytes) == (1, "café\\menü.txt", RAW)
        assert archive.read("café\\menü.txt") == b"menu"


def test_names_that_are_not_utf8_round_trip_through_surrogates(write_archive):
    with kdat.open(write_archive(ENTRIES)) as archive:
        name = archive.namelist()[0]
        assert name == RAW.decode("utf-8", "surrogateescape")
        assert name.encode("utf-8", "surrogateescape") == archive.getinfo(name).name_bytes == RAW
        assert archive.read(name) == archive.read(RAW) == b"menu"
        assert [i.name for i in archive] == archive.namelist()


@pytest.mark.parametrize("encoding", ["cp1252", None])
def test_extractall_names_files_as_kdat_extract(tmp_path, write_archive, run_kdat, encoding):
    path = write_archive(ENTRIES)
    option = ["--name-encoding", encoding] if encoding else []
    run_kdat("extract", *option, "-C", str(tmp_path / "by-kdat"), path)
    with kdat.open(path, encoding=encoding) as archive:
        archive.extractall(os.fsencode(str(tmp_path / "by-python")))
    assert tree_of(str(tmp_path / "by-python")) == tree_of(str(tmp_path / "by-kdat"))
    assert len(tree_of(str(tmp_path / "by-kdat"))) == 3
