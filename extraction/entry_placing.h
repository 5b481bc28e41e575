// Placing one entry of an archive into an output tree as a file: its name
// judged and split, its folder reached, its place looked at, its payload
// read and judged, its file written. Each way it can end is told in the
// words of kdat's error lines.
//
// kdat extract relies on it to read nothing before the entry's place is
// ready, and to put each file in place by one rename, never part written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "archive/archive_format.h"
#include "extraction/output_tree.h"
#include "reading/entry_reader.h"

enum class Placement {
    written,       // the file holds the entry's `size` bytes
    writtenShort,  // the file holds what a stream that ended early gave; `reason` tells how much
    kept,          // a file stood there, and the caller asked to keep existing files
    failed,        // nothing was written at the entry's place; `reason` tells why
    lackedMemory,  // nothing was written: memory ran out, which says nothing of the archive
};

// What a failure lies with, for a caller that answers each kind apart.
enum class PlacementFault {
    none,
    name,     // the name is refused: nothing could ever be written for it
    place,    // the output tree: a link or a folder in the way, a write that failed
    payload,  // the archive: the entry's bytes could not be read
};

struct PlacedEntry {
    Placement placement = Placement::written;
    std::string reason;  // for writtenShort and failed
    // For failed: the destination refuses every later file as well.
    platform::LastingRefusal lasting = platform::LastingRefusal::none;
    PlacementFault fault = PlacementFault::none;  // for writtenShort and failed
};

// An entry of the archive, with its name as the host's file functions are to take it.
struct EntryToPlace {
    std::string_view name;
    std::int32_t index;  // in directory order, counted from 0
    const DirectoryEntry& entry;
};

// Told of the bytes written so far of an entry read in chunks, after each chunk.
using PlacingProgress = std::function<void(std::uint64_t bytesWritten)>;

// What made an extraction stop for good, as the line that tells it goes on
// after "stopped after ": "finding the destination read-only", "the
// destination ran out of space".
std::string whatStopped(platform::LastingRefusal refusal);

// Why the tree refused a folder or a file, in the words of kdat's error lines.
std::string treeFailure(const TreeResult& result);

// Writes the entry of `reader`'s archive beneath the tree's destination. The
// payload is read only once the entry's place is ready, so a refused name, a
// link in the way or a kept file costs no read and no report of its payload.
// An entry too large to read whole is written as it is read, chunk by chunk,
// and renamed into place only once it is whole and sound.
PlacedEntry placeEntry(OutputTree& tree, const EntryReader& reader, const EntryToPlace& entry, bool keepExisting,
                       const PlacingProgress& progress = {});

// A file that is no archive's entry (a folder's, in a stack of layers),
// placed with the same care: its name judged, its place looked at, its
// content written under a temporary name and renamed into place whole. When
// `content` gives up, `whyAbandoned` (set by then) is the failure's reason.
PlacedEntry placeFile(OutputTree& tree, std::string_view name, const FileContent& content, bool keepExisting,
                      const std::string& whyAbandoned);
