// What placing one file in the output tree takes and comes to: the file's
// content, written a piece at a time, what stands where the file goes, and
// the outcome of a step. Both the tree and the host's half of it speak in
// these terms, so neither header has to include the other.
#pragma once

#include <cstdint>
#include <functional>

enum class TreeOutcome {
    done,
    linkInTheWay,      // a symbolic link (or a junction) stands where a folder or the file goes
    notAFolder,        // something other than a folder stands where a folder goes
    notAFile,          // a folder, or something other than a regular file, stands where the file goes
    theArchive,        // the file there is the archive being read
    failed,            // the host refused; `reason` tells why
    abandoned,         // the file's content gave up: nothing was placed
    kept,              // a regular file stands where the file goes, and is to stay
};

// Takes a new file's bytes a piece at a time, as they come.
class FileWriter {
public:
    // False when the host refused the bytes; the writing then stops.
    virtual bool write(const unsigned char* bytes, std::uint64_t length) = 0;

protected:
    ~FileWriter() = default;
};

// Writes a file's content through the writer; false when the content
// itself failed, and the file is to be abandoned.
using FileContent = std::function<bool(FileWriter& writer)>;

// What stands where an entry's file goes.
enum class FileSlot { empty, regularFile, link, notAFile, theArchive };
