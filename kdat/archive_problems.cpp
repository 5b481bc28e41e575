/*
 * Checks a loaded archive's header and directory for problems and hands each one to a sink as an
 * ArchiveProblem: a kind, the entry numbers counted from 1, and one line of text.
 * findArchiveProblems first measures the directory against the file length and stops if its
 * records run past the end. Otherwise it builds one PayloadOverlaps and shares it between the
 * per-entry checks and the shared-payload groups. The repeated-name pass runs between those two,
 * on its own sorted index. Each entry's name reaches the text through shownName, so every line is
 * masked, valid UTF-8.
 */
#include "kdat/archive_problems.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "kdat/report.h"

#include "names/entry_numbers.h"
#include "names/terminal_text.h"
#include "names/name_safety.h"
#include "names/utf8_text.h"
#include "reading/entry_payload.h"
#include "platform/ascii_case.h"

namespace {

// Problem lines are UTF-8, for JSON too; a name's bytes are shown masked and
// with what is not UTF-8 replaced.
std::string shownName(const DirectoryEntry& entry) {
    return withInvalidUtf8Replaced(terminalSafe(entryName(entry)));
}

// The index is counted from 0, and both the text and the entry list show it plus one: index 4
// gives "#5 NAME: problem" with entries {5}.
ArchiveProblem aboutEntry(ProblemKind kind, std::int32_t index, const DirectoryEntry& entry,
                          const std::string& problem) {
    std::string text = "#";
    text.append(std::to_string(index + 1)).append(" ").append(shownName(entry)).append(": ").append(problem);
    return {kind, {index + 1}, std::move(text)};
}

// Names the other record in an overlap line, in the same "#N NAME" form that aboutEntry starts
// with.
std::string numberAndName(const LoadedArchive& archive, std::int32_t index) {
    return "#" + std::to_string(index + 1) + " " + shownName(archive.entries[index]);
}

// Shared with payloadOverlapText, so its text and the info lines word an overlap alike.
constexpr char kOverHeader[] = "payload overlaps the header";
constexpr char kOverDirectory[] = "payload overlaps the directory";

std::string overOtherText(const std::string& other) {
    return "payload overlaps that of " + other;
}

void findEntryProblems(const LoadedArchive& archive, std::uint64_t fileLength, const PayloadOverlaps& overlaps,
                       const ProblemSink& report) {
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap. For
        // example, 0xFFFFFFF0 plus a 0x20-byte payload gives 0x100000010, which is past any
        // shorter file.
        if (std::uint64_t{entry.offset} + payloadLength(entry) > fileLength)
            report(aboutEntry(ProblemKind::payloadPastEnd, i, entry, "payload reaches past the end of the file"));
        // The checks do not exclude one another, so one entry can give several lines, in this
        // order.
        if (overlaps.overHeader(i)) report(aboutEntry(ProblemKind::payloadOverHeader, i, entry, kOverHeader));
        if (overlaps.overDirectory(i)) report(aboutEntry(ProblemKind::payloadOverDirectory, i, entry, kOverDirectory));
        // overlapsWith gives a negative value when the payload overlaps no other record.
        if (const std::int32_t other = overlaps.overlapsWith(i); other >= 0)
            report(aboutEntry(ProblemKind::payloadOverlap, i, entry, overOtherText(numberAndName(archive, other))));
        if (auto refusal = nameRefusal(entryName(entry)))
            report(aboutEntry(ProblemKind::nameRefused, i, entry, *refusal));
        // A name exactly kNameBytes long leaves no room for the terminating NUL in its field.
        if (entryNameLength(entry) == kNameBytes)
            report(aboutEntry(ProblemKind::nameWithoutNul, i, entry, "name fills its field without a NUL"));
    }
}

// Windows compares names without ASCII case, and takes '/' for '\'.
char folded(char c) {
    // With this fold, "A/b" and "a\B" become the same sequence.
    return c == '/' ? '\\' : platform::asciiLower(c);
}

// Must order names the same way foldedEqual compares them, so that equal names end up next to each
// other after the sort.
bool foldedLess(std::string_view left, std::string_view right) {
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](char a, char b) { return folded(a) < folded(b); });
}

bool foldedEqual(std::string_view left, std::string_view right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](char a, char b) { return folded(a) == folded(b); });
}

// Sorted by name, an index of four bytes per entry finds every group.
void findRepeatedNames(const LoadedArchive& archive, const ProblemSink& report) {
    // The sort works on an index of entry numbers; the directory itself stays in place.
    std::vector<std::int32_t> order(static_cast<std::size_t>(archive.entryCount));
    for (std::int32_t i = 0; i < archive.entryCount; ++i) order[static_cast<std::size_t>(i)] = i;
    const auto name = [&](std::int32_t index) { return entryName(archive.entries[index]); };
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return foldedLess(name(a), name(b)); });
    // Walks runs of equal folded names. Names "b", "A", "a" sort to indices [1, 2, 0]: the run [1,
    // 2] is reported as entries 2 and 3, and "b" stands alone.
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && foldedEqual(name(order[start]), name(order[end]))) ++end;
        // A run of one is a unique name, so it gives no line.
        if (end - start > 1) {
            std::vector<std::int32_t> group(order.begin() + static_cast<std::ptrdiff_t>(start),
                                            order.begin() + static_cast<std::ptrdiff_t>(end));
            // The sort is stable: each group keeps directory order.
            std::vector<std::int32_t> numbers;
            for (const std::int32_t index : group) numbers.push_back(index + 1);
            // The name shown is that of the group's first entry in directory order.
            report({ProblemKind::sameName, std::move(numbers),
                    "entries " + entryNumberList(group) + " have the same name as Windows compares names: " +
                        shownName(archive.entries[order[start]])});
        }
        start = end;
    }
}

// One line per group, however many records share its payload.
void findSharedPayloads(const LoadedArchive& archive, const PayloadOverlaps& overlaps, const ProblemSink& report) {
    for (std::size_t group = 0; group < overlaps.sharedGroups(); ++group) {
        const std::span<const std::int32_t> members = overlaps.sharedGroup(group);
        const std::vector<std::int32_t> indices(members.begin(), members.end());
        std::vector<std::int32_t> numbers;
        for (const std::int32_t index : indices) numbers.push_back(index + 1);
        const DirectoryEntry& first = archive.entries[indices.front()];
        // 16 bytes hold "0x", eight hex digits and the NUL.
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%08" PRIx32, first.offset);
        report({ProblemKind::payloadsShared, std::move(numbers),
                "entries " + entryNumberList(indices) + " share one payload: " +
                    counted(payloadLength(first), "byte", "bytes") + " at " + offset});
    }
}

}  // namespace

std::optional<std::string> payloadOverlapText(const PayloadOverlaps& overlaps, std::int32_t index,
                                              const ShownEntry& shown) {
    // The same order as findEntryProblems, but only the first match is returned.
    if (overlaps.overHeader(index)) return kOverHeader;
    if (overlaps.overDirectory(index)) return kOverDirectory;
    if (const std::int32_t other = overlaps.overlapsWith(index); other >= 0) return overOtherText(shown(other));
    return std::nullopt;
}

const char* problemKindWord(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::payloadPastEnd: return "payload-past-end";
    case ProblemKind::nameRefused: return "name-refused";
    case ProblemKind::nameWithoutNul: return "name-without-nul";
    case ProblemKind::sameName: return "same-name";
    case ProblemKind::directoryPastEnd: return "directory-past-end";
    case ProblemKind::directorySparePastEnd: return "directory-spare-past-end";
    case ProblemKind::payloadOverHeader: return "payload-over-header";
    case ProblemKind::payloadOverDirectory: return "payload-over-directory";
    case ProblemKind::payloadOverlap: return "payload-overlap";
    case ProblemKind::payloadsShared: return "payloads-shared";
    }
    // Reached only for a value outside the listed enumerators; the caller then gets an empty word.
    return "";
}

bool directoryPastEnd(const ArchiveHeader& header, std::uint64_t fileLength) {
    // With no whole record in directoryLength, nothing is reported, even when the offset lies
    // beyond the file.
    return countEntries(header.directoryLength) > 0 && directoryRecordsEnd(header) > fileLength;
}

void findArchiveProblems(const LoadedArchive& archive, std::uint64_t fileLength, const ProblemSink& report) {
    const ArchiveHeader& header = *archive.header;
    // Taken in 64 bits so the offset plus the length cannot wrap; the same end appears in both
    // directory lines.
    const std::uint64_t directoryEnd = std::uint64_t{header.directoryOffset} + header.directoryLength;
    const std::string ending = "it ends at byte " + std::to_string(directoryEnd) + " of " + std::to_string(fileLength);
    if (directoryPastEnd(header, fileLength)) {
        report({ProblemKind::directoryPastEnd, {}, "the directory reaches past the end of the file: " + ending});
        // The records were not read, so no entry check could run on them.
        return;
    }
    // Here the whole records fit inside the file, but directoryLength reaches further: this is
    // reported and the checks go on.
    if (directoryEnd > fileLength)
        report({ProblemKind::directorySparePastEnd, {},
                "the directory's spare bytes reach past the end of the file: " + ending});
    // Built once and passed to both the per-entry checks and the shared-payload groups.
    const PayloadOverlaps overlaps(archive, fileLength);
    findEntryProblems(archive, fileLength, overlaps, report);
    findRepeatedNames(archive, report);
    findSharedPayloads(archive, overlaps, report);
}
