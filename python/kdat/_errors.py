"""The exceptions of the package, one class per kind of fault libkdat tells."""

OK = 0
ARGUMENT = 1
CANNOT_OPEN = 2
NOT_ARCHIVE = 3
INCOMPLETE = 4
NO_MEMORY = 5
NO_ENTRY = 6
CORRUPT = 7
SHORT = 8
BUFFER = 9
NAME = 10
OUTPUT = 11


class Error(Exception):
    """A fault libkdat reported. ``code`` is its kdat_status; ``str()`` is the
    line ``kdat`` prints for it, without the leading "kdat: "."""

    def __new__(cls, text, code=0):
        # One argument only reaches the built-in bases: OSError would read
        # two as an errno and its text.
        return super().__new__(cls, text)

    def __init__(self, text, code=0):
        super().__init__(text)
        self.text = text
        self.code = code

    def __str__(self):
        return self.text

    def __reduce__(self):
        return (type(self), (self.text, self.code))


class BadArchiveError(Error):
    """The archive cannot be opened, is no DAT archive, or its directory
    reaches past the end of the file."""


class NoEntryError(Error, KeyError):
    """No entry of that name. Also a KeyError, as a mapping's lookup raises."""


class CorruptEntryError(Error):
    """The entry cannot be read whole: its stream is corrupt, holds more or
    fewer bytes than its size, or its payload lies past the end of the archive."""


class ArgumentError(Error, ValueError):
    """A value the library cannot take: an unknown name encoding, an entry
    number past the last, a buffer too small for the entry."""


class OutOfMemoryError(Error, MemoryError):
    """The machine ran out of memory; nothing to do with the archive."""


class UnsafeNameError(Error):
    """An entry's name that is unsafe to write, or does not convert."""


class OutputError(Error, OSError):
    """A file or folder could not be written."""


_CLASSES = {
    ARGUMENT: ArgumentError,
    CANNOT_OPEN: BadArchiveError,
    NOT_ARCHIVE: BadArchiveError,
    INCOMPLETE: BadArchiveError,
    NO_MEMORY: OutOfMemoryError,
    NO_ENTRY: NoEntryError,
    CORRUPT: CorruptEntryError,
    SHORT: CorruptEntryError,
    BUFFER: ArgumentError,
    NAME: UnsafeNameError,
    OUTPUT: OutputError,
}


def class_of(code):
    """The exception class for a kdat_status."""
    return _CLASSES.get(code, Error)


def text_of(raw):
    """A text of libkdat (UTF-8, or a POSIX path's own bytes) as printable str."""
    return raw.decode("utf-8", "backslashreplace")


def error_from(error):
    """The exception for a filled kdat_error."""
    return class_of(error.code)(text_of(error.text), error.code)
