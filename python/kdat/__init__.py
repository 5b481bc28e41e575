"""Read the DAT archives of Korvelin from Python, as zipfile reads zips.

    import kdat
    with kdat.open("korvelin.dat") as archive:
        for entry in archive:
            print(entry.number, entry.name, entry.size)
        data = archive.read("maps\\\\town.map")

The package calls libkdat (libkdat.so.0, kdat.dll) through ctypes, found in
this order: the file named by the environment variable KDAT_LIBRARY; the
path kdat/_installed.py records, written by ``cmake --install``; beside this
package, in its parent folder; the system's loader by name.

Every fault raises a kdat.Error whose str() is the line ``kdat`` prints for
it (without "kdat: ") and whose ``code`` is libkdat's kdat_status.
"""

from ._archive import Archive
from ._entry import EntryInfo
from ._errors import (ArgumentError, BadArchiveError, CorruptEntryError, Error, NoEntryError, OutOfMemoryError,
                      OutputError, UnsafeNameError)
from ._library import lib as _lib

__all__ = ["open", "Archive", "EntryInfo", "Error", "BadArchiveError", "NoEntryError", "CorruptEntryError",
           "ArgumentError", "OutOfMemoryError", "UnsafeNameError", "OutputError", "library_version"]


def open(path, encoding=None):  # noqa: A001 - the zipfile-shaped name is the point
    """Opens the DAT archive at `path` and reads its directory; returns an
    Archive, to use in a `with` block or close(). `encoding` names the code
    page the entries' names are written in ("cp1252", "cp932", ...), as
    ``kdat --name-encoding`` takes it; None takes names as UTF-8 where they are."""
    return Archive(path, encoding)


def library_version():
    """libkdat's version, "MAJOR.MINOR.PATCH", the same as ``kdat --version``'s."""
    return _lib.kdat_version().decode("ascii")
