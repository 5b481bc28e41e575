// The bytes of the files two sides hold, pulled a chunk at a time and
// compared in step: an archive's entry is read and inflated in chunks, a
// host file read in chunks, so the memory taken stays a few chunks whatever
// the sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_stream.h"
#include "creation/source_tree.h"
#include "reading/entry_reader.h"

class ContentReader {
public:
    virtual ~ContentReader() = default;
    // The next bytes, valid until the next call; empty at the end, and
    // when the reading failed.
    virtual std::span<const unsigned char> next() = 0;

    bool failed() const { return failed_; }
    // Why the reading failed, in the words of kdat's error lines.
    const std::string& failure() const { return failure_; }

protected:
    void fail(std::string reason);

private:
    bool failed_ = false;
    std::string failure_;
};

// An archive's entry, with the verdicts and words of every other reading:
// a payload past the end of the file, a corrupt stream, one that inflates
// to more or fewer bytes than the entry's size.
// An entry small enough to read whole is read whole, and inflated in one
// call (by libdeflate where the build has it); a larger one in chunks.
class EntryContent : public ContentReader {
public:
    EntryContent(const ArchiveStream& archive, const DirectoryEntry& entry);
    std::span<const unsigned char> next() override;

private:
    std::span<const unsigned char> nextChunk();

    const DirectoryEntry& entry_;
    std::unique_ptr<EntryChunks> chunks_;  // none when read whole
    EntryPayload whole_;
    bool wholeGiven_ = false;
};

// A host file, read from its start to its end, however long it has grown.
class HostFileContent : public ContentReader {
public:
    explicit HostFileContent(const std::string& hostPath);
    std::span<const unsigned char> next() override;

private:
    SourceFile file_;
    bool open_ = false;
    // Left uninitialised: a file is compared with thousands of others, and
    // only the bytes read into it are ever looked at.
    std::unique_ptr<unsigned char[]> buffer_;
};

enum class ContentMatch { same, different, firstFailed, secondFailed };

// Reads both to their ends while they agree, so that a failure at the end
// of either (a wrong check value) is found; the first bytes that differ
// end it, and so does a failure.
ContentMatch compareContent(ContentReader& first, ContentReader& second);
