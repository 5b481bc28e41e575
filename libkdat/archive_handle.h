// What an open archive holds for the C API: the core's record of it, the
// names as kdat reads them, and what every thread may ask of them without
// a lock: each entry's UTF-8 name, in one block, made once at opening.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/loaded_archive.h"
#include "kdat/kdat.h"
#include "names/entry_names.h"

// One entry's name, as the C API gives it.
struct NameInBlock {
    std::uint32_t start = 0;       // in the block, where its text begins
    std::uint32_t length = 0;      // of its text, without the NUL after it
    bool converted = true;         // as kdat reads names: false only for an encoding that fails it
    bool utf8 = true;              // whether the text is UTF-8, and so the entry's `name`
};

struct kdat_archive {
    ~kdat_archive() { releaseArchive(loaded); }

    std::string path;  // as the caller gave it, for the lines
    EntryNames names;
    LoadedArchive loaded;
    std::string nameBlock;  // every entry's text, each followed by a NUL
    std::vector<NameInBlock> nameTexts;

    // The entries by entryNameKey of their text, made at the first search.
    // Of several entries with one key, the last in the directory.
    std::once_flag indexMade;
    std::unordered_map<std::string, std::int32_t> index;

    std::string_view text(std::int32_t at) const {
        const NameInBlock& name = nameTexts[static_cast<std::size_t>(at)];
        return std::string_view(nameBlock).substr(name.start, name.length);
    }
    // The name as an error line shows it, control characters masked.
    std::string shown(std::int32_t at) const { return names.shown(text(at)); }
    // "archive.dat: #3 a\b.txt: reason", as kdat's entry lines begin.
    std::string entryLine(std::int32_t at, std::string_view reason) const {
        return path + ": #" + std::to_string(at + 1) + " " + shown(at) + ": " + std::string(reason);
    }
    bool holds(std::int32_t at) const { return at >= 0 && at < loaded.entryCount; }
};
