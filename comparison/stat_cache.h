// What update and diff remember of the files they found equal to an
// archive's entries, so that a later run may take a file as unchanged
// without reading it: the file's status then, the entry's record, and the
// archive's own status. The DAT format keeps no time and no strong checksum
// per entry, so remembering is the only safe way to skip the reading.
//
// A file is trusted only when the archive is the one the records were made
// for, the entry's record and every field of the file's status are as
// recorded, and the file was last written well before the record was made:
// a file written in the same moment as its record could have changed again
// without its time showing it (git's rule for racily clean files). The
// cache is advisory: one that is missing, stale, corrupt or unwritable only
// means that every file is read, as with --checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_format.h"
#include "platform/file_status.h"

// An entry as its directory record tells it.
struct EntryRecord {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t packedSize = 0;

    bool operator==(const EntryRecord&) const = default;
};

EntryRecord recordOf(const DirectoryEntry& entry);

// A file found equal to an entry, as it stood when its run began.
struct StatRecord {
    EntryRecord entry;
    platform::FileStatus file;
    std::int64_t recordedAt = 0;  // the run's start, in nanoseconds since 1970
};

// How long before its record a file must have been written to be trusted:
// longer than the coarsest file times a host keeps (FAT's 2 s).
inline constexpr std::int64_t kRacyMargin = 2'000'000'000;

// The records of a run behind, by entry name.
class StatCache {
public:
    StatCache() = default;
    explicit StatCache(std::vector<StatRecord> records);

    // The record that lets a file of status `file` stand for `entry`
    // unread; null when there is none.
    const StatRecord* trusted(const EntryRecord& entry, const platform::FileStatus& file) const;
    // The record under `entry`'s name when it was made for this very entry.
    const StatRecord* madeFor(const EntryRecord& entry) const;
    std::size_t size() const { return byName_.size(); }

private:
    std::unordered_map<std::string, StatRecord> byName_;
};

// The archive a cache file belongs to: its absolute path and its status.
struct ArchiveStamp {
    std::string path;
    platform::FileStatus status;

    bool operator==(const ArchiveStamp&) const = default;
};

// A cache file's bytes, holding the newest `limit` of `records`.
std::string encodeStatCache(const ArchiveStamp& archive, std::vector<StatRecord> records, std::size_t limit);
// The records in `bytes`: none unless they are whole, sound, and were made
// for `archive` as it stands.
StatCache decodeStatCache(std::string_view bytes, const ArchiveStamp& archive);

// What one run learns, entry by entry: each entry is looked at by one
// thread at most, so no lock is needed; read only once they are done.
class StatRun {
public:
    // `trusting` false (--checksum): every file is read, and still recorded.
    StatRun(const StatCache& previous, std::size_t entryCount, std::int64_t start, bool trusting);

    // True when the file of `status` may stand for `entry` (at `index`)
    // unread; it is then noted as matched with its first record's time.
    // Called for every entry whose file is looked at.
    bool trust(std::size_t index, const DirectoryEntry& entry, const platform::FileStatus& status);
    // The file of `status`, read before its content was, holds `index`'s bytes.
    void matched(std::size_t index, const platform::FileStatus& status);

    // The records of the directory `now`, whose entry j is the run's entry
    // `from[j]` of the directory `before` (or new, kNoEntry): what this run
    // matched, and what the previous records knew of entries it did not look
    // at. An entry looked at and not matched has no record.
    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
    std::vector<StatRecord> records(std::span<const DirectoryEntry> now, const std::vector<std::size_t>& from,
                                    std::span<const DirectoryEntry> before) const;
    // The same for a directory that has not changed.
    std::vector<StatRecord> records(std::span<const DirectoryEntry> unchanged) const;

private:
    const StatCache& previous_;
    std::vector<platform::FileStatus> status_;
    std::vector<std::int64_t> recordedAt_;
    // Bytes, not vector<bool>'s bits: threads set entries side by side.
    std::vector<unsigned char> lookedAt_;
    std::int64_t start_;
    bool trusting_;
};

// The cache of one archive: where its file is, the archive as it stood when
// it was read, and its records.
struct StatCacheFile {
    std::string folder;  // empty: the environment names no cache folder
    std::string name;    // a hash of the archive's absolute path
    ArchiveStamp archive;
    StatCache cache;
};

// The cache of the archive at `archivePath`, kept in `folder`.
StatCacheFile openStatCache(const std::string& archivePath, const std::string& folder);
// The archive's status now, to record with.
ArchiveStamp stampNow(const StatCacheFile& file);
// True when the archive is still the one the cache file was read for.
bool archiveUnchanged(const StatCacheFile& file);
// The clock a run's start is read from, in nanoseconds since 1970: the
// epoch of the files' times.
std::int64_t nanosecondsNow();
// Writes the records for `archive`; nothing when the archive is unknown.
// Failures are ignored: the cache only ever saves time.
void saveStatCache(const StatCacheFile& file, const ArchiveStamp& archive, std::vector<StatRecord> records);

// The records a cache file holds at most: about 100 bytes each.
inline constexpr std::size_t kStatCacheRecords = 500'000;
