/*
 * Keeps, for each archive, the file statuses that earlier runs found equal to its entries, in a
 * checksummed binary file, and decides from them which files may be skipped unread. openStatCache
 * names the file by a hash of the archive's absolute path, and decodes it only if it was made for
 * the archive as it now stands. StatRun then collects, per entry index, what this run trusted or
 * matched, and records() turns that into the next set, carrying forward earlier records for
 * entries it did not look at. saveStatCache encodes the newest records and replaces the file.
 * Numbers are stored as eight little-endian bytes, and texts as a length followed by their bytes.
 */
#include "comparison/stat_cache.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/cache_files.h"

namespace {

constexpr char kMagic[8] = {'K', 'D', 'A', 'T', 'S', 'T', 'A', '1'};
constexpr std::size_t kSumBytes = 8;
// Far past what kStatCacheRecords gives: anything larger is no cache of ours.
constexpr std::size_t kLargestCacheFile = 256u << 20;

// FNV-1a: enough to tell a damaged or truncated file, and to name one
// archive's file apart from another's (the path inside settles it).
std::uint64_t fnv1a(std::string_view bytes) {
    // The 64-bit FNV offset basis: each byte is XORed in and then multiplied by the FNV prime, so
    // the same bytes always give the same hash across runs.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

void putNumber(std::string& out, std::uint64_t value) {
    // Always eight bytes, least significant first: 0x0102 becomes 02 01 00 00 00 00 00 00, which
    // FieldReader::nextNumber reads back.
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

// The length prefix lets a name hold any byte, since no byte is needed to mark its end.
void putText(std::string& out, std::string_view text) {
    putNumber(out, text.size());
    out.append(text);
}

// The times are cast to unsigned for storage and cast back by nextStatus, so negative times
// survive the round trip; the field order here must match nextStatus.
void putStatus(std::string& out, const platform::FileStatus& status) {
    putNumber(out, status.size);
    putNumber(out, static_cast<std::uint64_t>(status.modified));
    putNumber(out, static_cast<std::uint64_t>(status.changed));
    putNumber(out, status.volume);
    putNumber(out, status.index);
}

// Reads a cache file's fields in order; any read past its end spoils it.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : rest_(bytes) {}
    bool sound() const { return sound_; }
    bool atEnd() const { return rest_.empty(); }

    std::uint64_t nextNumber() {
        // spoil returns 0, so a short read yields zero, and every later read fails as well because
        // the rest is emptied.
        if (rest_.size() < 8) return spoil();
        std::uint64_t value = 0;
        // Builds the value from byte 7 down to byte 0, undoing putNumber's little-endian order.
        for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]);
        rest_.remove_prefix(8);
        return value;
    }
    std::string nextText() {
        const std::uint64_t length = nextNumber();
        // A length longer than the bytes left spoils the reader and yields an empty text, not a
        // short one.
        if (length > rest_.size()) return spoil(), std::string();
        std::string value(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return value;
    }
    platform::FileStatus nextStatus() {
        platform::FileStatus status;
        status.size = nextNumber();
        status.modified = static_cast<std::int64_t>(nextNumber());
        status.changed = static_cast<std::int64_t>(nextNumber());
        status.volume = nextNumber();
        status.index = nextNumber();
        // A status read from a spoiled stream comes back marked unknown.
        status.known = sound_;
        return status;
    }

private:
    std::uint64_t spoil() {
        sound_ = false;
        // Emptying the rest makes atEnd true and makes every later read fail, so one bad length is
        // never followed by reads of misaligned data.
        rest_ = {};
        return 0;
    }

    std::string_view rest_;
    bool sound_ = true;
};

// The entry fields are 32-bit. A stored value above 0xFFFFFFFF clears `fits`, and decodeStatCache
// then drops the whole cache instead of truncating the value.
std::uint32_t field32(FieldReader& reader, bool& fits) {
    const std::uint64_t value = reader.nextNumber();
    fits = fits && value <= 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

std::string hexOf(std::uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    // Always sixteen lowercase digits, most significant first: 0x1f gives fifteen zeros and then
    // f, so every cache file name has the same length.
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return hex;
}

}  // namespace

EntryRecord recordOf(const DirectoryEntry& entry) {
    return {std::string(entryName(entry)), entry.offset, entry.size, entry.packedSize};
}

// Keyed by entry name; when two records share a name, the later one in the vector replaces the
// earlier. The name is copied first because the record it comes from is moved into the map.
StatCache::StatCache(std::vector<StatRecord> records) {
    for (StatRecord& record : records) {
        std::string name = record.entry.name;
        byName_.insert_or_assign(std::move(name), std::move(record));
    }
}

const StatRecord* StatCache::madeFor(const EntryRecord& entry) const {
    const auto found = byName_.find(entry.name);
    // The name alone is not enough: offset, size and packed size must match as well, so a record
    // for an entry that was rewritten under the same name is ignored.
    return found != byName_.end() && found->second.entry == entry ? &found->second : nullptr;
}

const StatRecord* StatCache::trusted(const EntryRecord& entry, const platform::FileStatus& file) const {
    const StatRecord* record = madeFor(entry);
    // The file's status must be known, and it must equal the recorded one field for field.
    if (!record || !file.known || !(record->file == file)) return nullptr;
    // The racy-clean rule, traced: a record made at 100 s trusts a file written at 97 s. It does
    // not trust one written at 98.5 s, because 98.5 s is not before 100 s minus the 2 s margin.
    return file.modified < record->recordedAt - kRacyMargin ? record : nullptr;
}

std::string encodeStatCache(const ArchiveStamp& archive, std::vector<StatRecord> records, std::size_t limit) {
    // Over the limit, the records with the newest recordedAt are kept. The stable sort leaves ties
    // in their given order, so the same input always gives the same output.
    if (records.size() > limit) {
        std::stable_sort(records.begin(), records.end(),
                         [](const StatRecord& a, const StatRecord& b) { return a.recordedAt > b.recordedAt; });
        records.resize(limit);
    }
    std::string out(kMagic, sizeof kMagic);
    putText(out, archive.path);
    putStatus(out, archive.status);
    putNumber(out, records.size());
    for (const StatRecord& record : records) {
        putText(out, record.entry.name);
        putNumber(out, record.entry.offset);
        putNumber(out, record.entry.size);
        putNumber(out, record.entry.packedSize);
        putStatus(out, record.file);
        putNumber(out, static_cast<std::uint64_t>(record.recordedAt));
    }
    // The checksum covers everything before it, the magic included, and decodeStatCache verifies
    // it before reading any field.
    putNumber(out, fnv1a(out));
    return out;
}

StatCache decodeStatCache(std::string_view bytes, const ArchiveStamp& archive) {
    // No cache is given for an archive whose status could not be read, for bytes too short to hold
    // the magic and the checksum, or for bytes that start with anything other than the magic.
    if (!archive.status.known || bytes.size() < sizeof kMagic + kSumBytes ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return {};
    // The last eight bytes are the checksum; the body before them is hashed and compared with it.
    const std::string_view body = bytes.substr(0, bytes.size() - kSumBytes);
    FieldReader sum(bytes.substr(body.size()));
    if (sum.nextNumber() != fnv1a(body)) return {};
    FieldReader reader(body.substr(sizeof kMagic));
    ArchiveStamp madeFor;
    madeFor.path = reader.nextText();
    madeFor.status = reader.nextStatus();
    // Records made for another path, or for the archive as it stood before a change, are all
    // discarded.
    if (!reader.sound() || !(madeFor == archive)) return {};
    const std::uint64_t count = reader.nextNumber();
    std::vector<StatRecord> records;
    bool fits = true;
    // The loop stops at the first failed read, so a damaged count cannot keep it running; the
    // result is then rejected below.
    for (std::uint64_t i = 0; i < count && reader.sound(); ++i) {
        StatRecord record;
        record.entry.name = reader.nextText();
        record.entry.offset = field32(reader, fits);
        record.entry.size = field32(reader, fits);
        record.entry.packedSize = field32(reader, fits);
        record.file = reader.nextStatus();
        record.recordedAt = static_cast<std::int64_t>(reader.nextNumber());
        records.push_back(std::move(record));
    }
    // Trailing bytes after the last record reject the whole file, just as a short or oversized
    // field does: a cache is taken whole or not at all.
    if (!reader.sound() || !reader.atEnd() || !fits) return {};
    return StatCache(std::move(records));
}

// Each entry starts as not looked at and stamped with this run's start; trust and matched
// overwrite only their own index.
StatRun::StatRun(const StatCache& previous, std::size_t entryCount, std::int64_t start, bool trusting)
    : previous_(previous),
      status_(entryCount),
      recordedAt_(entryCount, start),
      lookedAt_(entryCount, 0),
      start_(start),
      trusting_(trusting) {}

bool StatRun::trust(std::size_t index, const DirectoryEntry& entry, const platform::FileStatus& status) {
    // The entry is marked before the trusting check, so with trusting false it still counts as
    // looked at, and records() does not carry its earlier record forward.
    lookedAt_[index] = 1;
    if (!trusting_) return false;
    const StatRecord* record = previous_.trusted(recordOf(entry), status);
    if (!record) return false;
    status_[index] = status;
    // Keeps the earlier record's time rather than this run's start, so the record keeps the age it
    // was first made with.
    recordedAt_[index] = record->recordedAt;
    return true;
}

void StatRun::matched(std::size_t index, const platform::FileStatus& status) {
    status_[index] = status;
    // Stamped with this run's start; trusted will later accept the file only if it was written
    // more than kRacyMargin before this time.
    recordedAt_[index] = start_;
}

std::vector<StatRecord> StatRun::records(std::span<const DirectoryEntry> now, const std::vector<std::size_t>& from,
                                         std::span<const DirectoryEntry> before) const {
    std::vector<StatRecord> records;
    // Pairs each entry of `now` with its index in `before`. kNoEntry, like any other out-of-range
    // index, is skipped, so new entries get no record.
    for (std::size_t j = 0; j < now.size() && j < from.size(); ++j) {
        const std::size_t old = from[j];
        if (old >= status_.size() || old >= before.size()) continue;
        // A known status here was stored by trust or matched during this run; the record goes
        // under the entry as `now` spells it.
        if (status_[old].known) {
            records.push_back({recordOf(now[j]), status_[old], recordedAt_[old]});
        } else if (lookedAt_[old]) {
            continue;  // found different, or could not be read: compared again next time
        } else if (const StatRecord* earlier = previous_.madeFor(recordOf(before[old]))) {
            records.push_back({recordOf(now[j]), earlier->file, earlier->recordedAt});
        }
    }
    return records;
}

std::vector<StatRecord> StatRun::records(std::span<const DirectoryEntry> unchanged) const {
    std::vector<std::size_t> same(unchanged.size());
    // The identity mapping: entry i of the unchanged directory was entry i before.
    for (std::size_t i = 0; i < same.size(); ++i) same[i] = i;
    return records(unchanged, same, unchanged);
}

StatCacheFile openStatCache(const std::string& archivePath, const std::string& folder) {
    StatCacheFile file;
    const std::string absolute = platform::absolutePath(archivePath);
    // Without an absolute path or a cache folder, the result has an empty folder and an empty
    // cache, so saveStatCache later does nothing.
    if (absolute.empty() || folder.empty()) return file;
    file.folder = folder;
    file.archive.path = absolute;
    // Named by the hash of the absolute path, so the same archive reached through different
    // relative paths shares one file.
    file.name = hexOf(fnv1a(file.archive.path)) + ".stat";
    file.archive.status = platform::fileStatus(archivePath);
    std::string bytes;
    // A file that is missing, larger than kLargestCacheFile, unreadable or undecodable leaves the
    // cache empty, so every file is read.
    if (platform::readCacheFile(folder, file.name, bytes, kLargestCacheFile))
        file.cache = decodeStatCache(bytes, file.archive);
    return file;
}

ArchiveStamp stampNow(const StatCacheFile& file) {
    return {file.archive.path, platform::fileStatus(file.archive.path)};
}

bool archiveUnchanged(const StatCacheFile& file) {
    // A status that was unknown when the cache was opened counts as changed, even if the archive
    // now reads the same.
    return file.archive.status.known && stampNow(file) == file.archive;
}

std::int64_t nanosecondsNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
}

void saveStatCache(const StatCacheFile& file, const ArchiveStamp& archive, std::vector<StatRecord> records) {
    // Nothing is written without a cache folder or with an unknown archive status.
    if (file.folder.empty() || !archive.status.known) return;
    platform::replaceCacheFile(file.folder, file.name, encodeStatCache(archive, std::move(records), kStatCacheRecords));
}
