// The ends a packed archive is written between: a file of the tree as the
// writer's source, and the new archive file as its sink.
#pragma once

#include "archive/archive_writer.h"
#include "creation/new_archive_file.h"
#include "creation/source_tree.h"

// A file of the tree, read from its start, as the bytes of an entry.
class TreeFileSource : public PayloadSource {
public:
    explicit TreeFileSource(SourceFile& file) : file_(file) {}
    std::int64_t read(unsigned char* into, std::size_t capacity) override { return file_.read(into, capacity); }
    bool rewind() override { return file_.rewind(); }

private:
    SourceFile& file_;
};

// The new archive file, written at the offsets the writer names.
class NewArchiveSink : public ArchiveSink {
public:
    explicit NewArchiveSink(NewArchiveFile& file) : file_(file) {}
    bool writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length) override {
        return file_.writeAt(offset, bytes, length);
    }
    bool copyAt(std::uint64_t offset, const ArchiveStream& from, std::uint64_t fromOffset,
                std::uint64_t length) override {
        return file_.copyAt(offset, from.file, fromOffset, length);
    }

private:
    NewArchiveFile& file_;
};
