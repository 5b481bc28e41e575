// How the files of two sides compare, name by name: what `kdat diff`
// tells. Content is compared byte for byte a chunk at a time, on threads,
// so neither side is ever held whole; telling the outcome is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/loaded_archive.h"
#include "comparison/content_reader.h"
#include "comparison/side_files.h"
#include "comparison/stat_cache.h"

// A side's files, and the archive that holds them: none for a folder's.
struct ComparedSide {
    const std::vector<SideFile>& files;
    const LoadedArchive* archive = nullptr;
};

// The files of one name, and how their bytes compare when both sides hold one.
struct ComparedPair {
    NamePair files;
    ContentMatch match = ContentMatch::same;  // same for a file one side alone holds
    std::string failure;                      // why the side that failed could not be read, in kdat's words
};

// One file whose bytes are compared: an archive's entry, or a host file.
struct ComparedFile {
    std::uint64_t size = 0;
    const LoadedArchive* archive = nullptr;  // and its entry; none for a host file
    const DirectoryEntry* entry = nullptr;
    const std::string* hostPath = nullptr;
};

// How two files' bytes compare, and why the one that failed could not be read.
struct ContentVerdict {
    ContentMatch match = ContentMatch::same;
    std::string failure;
};

// Sizes that differ tell a difference without reading; a payload past the
// end of its archive is found before a byte is read, so it is what is told,
// on either side, whatever fault reading the other would find.
ContentVerdict compareFiles(const ComparedFile& first, const ComparedFile& second);

// Every name either side holds, in pairByName's order; each pair held by
// both compared on `threads` threads. Sizes that differ tell a difference
// without reading. With `stats`, of an archive and a folder, a file it
// trusts is taken as equal to its entry unread, and each file found equal
// is noted there.
std::vector<ComparedPair> compareSides(const ComparedSide& first, const ComparedSide& second, unsigned threads,
                                       StatRun* stats = nullptr);
