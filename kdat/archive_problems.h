// Every problem that an archive's header and directory show without reading
// a payload: what `kdat info` reports.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/loaded_archive.h"
#include "archive/payload_overlaps.h"

enum class ProblemKind {
    payloadPastEnd,
    nameRefused,  // the extractors' name rule refuses the name
    nameWithoutNul,
    sameName,  // names Windows would take for one file
    directoryPastEnd,
    directorySparePastEnd,
    payloadOverHeader,
    payloadOverDirectory,
    payloadOverlap,  // partly, or wholly but not exactly, over another record's payload
    payloadsShared,  // records with one payload: no fault of the format, told as a fact
};

struct ArchiveProblem {
    ProblemKind kind;
    std::vector<std::int32_t> entries;  // numbered from 1, as listings show them, ascending
    std::string text;                   // one line, UTF-8, masked
};

using ProblemSink = std::function<void(const ArchiveProblem&)>;

// The kind as scripts read it: "payload-past-end", "same-name", ...
const char* problemKindWord(ProblemKind kind);

// Whether the directory's records reach past the end of the file: then
// none of them was read.
bool directoryPastEnd(const ArchiveHeader& header, std::uint64_t fileLength);

// Tells `report` each problem in this order: the directory past the end of
// the file (then nothing else can be seen), each entry's own problems in
// directory order (payload past the end, over the header, over the
// directory, over another entry's payload, unsafe name, name without a
// NUL), then each group of names that Windows would take for one file, then
// each group of entries that share one payload, in the order of their offsets.
void findArchiveProblems(const LoadedArchive& archive, std::uint64_t fileLength, const ProblemSink& report);

// The first overlap of the payload of the record at `index`, in the words
// that follow "#N NAME: " (over the header, the directory, then another
// record's payload, that record shown as `shown` gives it); none when its
// payload overlaps nothing.
using ShownEntry = std::function<std::string(std::int32_t index)>;
std::optional<std::string> payloadOverlapText(const PayloadOverlaps& overlaps, std::int32_t index,
                                              const ShownEntry& shown);
