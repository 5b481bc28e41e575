/*
 * Turns a command-line word into an entry index. A "#N" word is read as a listed number, and any
 * other word is compared with each entry's decoded name.
 */
#include "names/entry_lookup.h"

#include <charconv>
#include <optional>

#include "names/name_glob.h"

namespace {

// "#N" picks the entry listed as N; nothing when the word is not of that form.
std::optional<std::int64_t> listedNumber(std::string_view word) {
    // A lone "#" is a name, not a number. Since from_chars accepts a sign, "#-3" parses to -3,
    // which listedEntryIndex then rejects.
    if (word.size() < 2 || word.front() != '#') return std::nullopt;
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(word.data() + 1, word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return number;
}

}  // namespace

std::int32_t entryNamed(const LoadedArchive& archive, std::string_view wanted, const EntryNames& names) {
    // Searching from the end makes the last of several same-named entries win.
    for (std::int32_t i = archive.entryCount - 1; i >= 0; --i) {
        const DecodedName name = names.read(entryName(archive.entries[i]));
        if (name.converted && sameEntryName(name.text, wanted)) return i;
    }
    return -1;
}

std::optional<std::int32_t> listedEntryIndex(std::string_view word, std::int32_t entryCount) {
    const std::optional<std::int64_t> number = listedNumber(word);
    if (!number) return std::nullopt;
    // Listed numbers are 1-based: among 5 entries, "#5" gives index 4, while "#0" and "#6" give
    // -1.
    return *number >= 1 && *number <= entryCount ? static_cast<std::int32_t>(*number - 1) : -1;
}

std::int32_t entryNamedOrNumbered(const LoadedArchive& archive, std::string_view wanted, const EntryNames& names) {
    // A "#N" word is never tried as a name, so an out-of-range number yields -1.
    if (auto index = listedEntryIndex(wanted, archive.entryCount)) return *index;
    return entryNamed(archive, wanted, names);
}
