// An archive being written: a temporary file beside its final path, renamed
// into place only once it is whole and on the disk, so that a failed or
// interrupted run leaves whatever stood there before as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/output_files.h"
#include "platform/positioned_file.h"

enum class CommitOutcome {
    done,
    exists,  // something stands at the final path and replacing was not asked for
    failed,
};

// True when anything at all stands at `path`, a dangling link included.
bool somethingAt(const std::string& path);

class NewArchiveFile {
public:
    NewArchiveFile();
    // Removes the temporary file unless it was committed.
    ~NewArchiveFile();
    NewArchiveFile(const NewArchiveFile&) = delete;
    NewArchiveFile& operator=(const NewArchiveFile&) = delete;

    // Makes a new, empty temporary file in the folder of `path`. False, with
    // the host's words in `reason`, when it cannot, or when a folder stands
    // at `path`.
    bool create(const std::string& path, std::string& reason);

    // The folder that holds the archive, and the names there of the archive
    // and its temporary file, in the host's own spelling.
    platform::FileIdentity folder() const;
    std::string finalLeaf() const;
    std::string temporaryLeaf() const;

    bool writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length);
    // Copies `length` bytes of `from` at `fromOffset` to `offset` within the
    // host, without passing them through this process. False when the host
    // cannot, or copied fewer: the caller then reads and writes them itself,
    // and learns why that fails, if it does.
    bool copyAt(std::uint64_t offset, const platform::PositionedFile& from, std::uint64_t fromOffset,
                std::uint64_t length);
    // From now on, what is written is handed to the disk as it comes, so
    // that the flush before the rename waits for little: for a file that
    // will be kept, not for one that may yet be discarded unused.
    void writeBackAsWritten();
    // Cuts the file to `length` bytes, flushes it to the disk and renames it
    // to the final path, over what stands there only when `replace` is true.
    CommitOutcome commit(std::uint64_t length, bool replace);
    // Removes the temporary file.
    void discard();
    // The host's words for the last failure.
    std::string failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
