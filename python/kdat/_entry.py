"""EntryInfo: one entry's facts, as `kdat list --json` gives them."""


class EntryInfo:
    """One entry of an archive's directory.

    ``number`` counts from 1 in directory order, as ``kdat list`` shows it;
    ``name`` is the name in UTF-8 or, where the name's bytes do not convert,
    those bytes decoded with 'surrogateescape' (``name.encode("utf-8",
    "surrogateescape")`` gives them back); ``name_bytes`` the bytes as the
    record holds them; ``size`` the file's bytes; ``packed_size`` the zlib
    stream's bytes, 0 for a stored entry; ``offset`` where the payload
    starts in the archive; ``compressed`` whether it is a zlib stream.
    """

    __slots__ = ("number", "name", "name_bytes", "size", "packed_size", "offset", "compressed")

    def __init__(self, number, name, name_bytes, size, packed_size, offset, compressed):
        self.number = number
        self.name = name
        self.name_bytes = name_bytes
        self.size = size
        self.packed_size = packed_size
        self.offset = offset
        self.compressed = compressed

    def _facts(self):
        return (self.number, self.name, self.name_bytes, self.size, self.packed_size, self.offset, self.compressed)

    def __eq__(self, other):
        if not isinstance(other, EntryInfo):
            return NotImplemented
        return self._facts() == other._facts()

    def __hash__(self):
        return hash(self._facts())

    def __repr__(self):
        how = "compressed, packed_size=%d" % self.packed_size if self.compressed else "stored"
        return "<kdat.EntryInfo #%d %r size=%d %s offset=%d>" % (self.number, self.name, self.size, how, self.offset)
