/*
 * Builds archive bytes in memory: a 16-byte header, a directory of 144-byte records and the
 * entries' payloads, with the directory before or after the payloads as the Layout says. The
 * payloads are placed first, so that every offset is known before the records are written. Each
 * optional field in Entry or Layout, when set, replaces the value the code would compute, so a
 * test can write a wrong offset, size, packed size or magic on purpose.
 */
#include "tests/support/fixture_archive.h"

#include <algorithm>

#include "tests/support/zlib_streams.h"

namespace fixture {

namespace {

// The header holds 4 magic bytes, then the directory's offset at byte 4 and its length at 8. Each
// record holds a 128-byte name, then offset, size and packed size at 128, 132 and 136.
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kRecordBytes = 144;
constexpr std::size_t kNameField = 128;

void putLittleEndian32(std::string& out, std::size_t at, std::uint32_t value) {
    // Least significant byte first; `out` must already reach at + 4.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string payloadOf(const Entry& entry) {
    // A payload given outright is used as it stands; otherwise the content, compressed with zlib
    // when the entry is marked compressed.
    if (entry.payload) return *entry.payload;
    return entry.compressed ? compressZlib(entry.content) : entry.content;
}

std::string recordOf(const Entry& entry, std::uint32_t offset, const std::string& payload) {
    std::string record(kRecordBytes, '\0');
    // A name longer than 128 bytes is cut to 128, and a name of exactly 128 has no terminating
    // zero; shorter names are padded with zeros.
    record.replace(0, std::min(entry.name.size(), kNameField), entry.name, 0, kNameField);
    putLittleEndian32(record, 128, entry.offset.value_or(offset));
    putLittleEndian32(record, 132, entry.size.value_or(static_cast<std::uint32_t>(entry.content.size())));
    // A stored entry gets a packed size of 0, and a compressed one gets its payload's length.
    const std::uint32_t packed = entry.compressed ? static_cast<std::uint32_t>(payload.size()) : 0;
    putLittleEndian32(record, 136, entry.packedSize.value_or(packed));
    record.replace(140, 4, "\x5A\xA5\x5A\xA5");  // unused bytes, never read
    return record;
}

// Places every payload that is not shared after `start`, in directory order
// or reversed, and returns the region with each entry's offset.
std::string placePayloads(const std::vector<Entry>& entries, std::size_t start, bool reversed,
                          std::vector<std::uint32_t>& offsets) {
    std::string region;
    offsets.assign(entries.size(), 0);
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::size_t i = reversed ? entries.size() - 1 - n : n;
        // An entry sharing another's payload adds no bytes; the second loop gives it that entry's
        // offset, and .at() throws if samePayloadAs is out of range.
        if (entries[i].samePayloadAs) continue;
        // With the directory first and two records, start is 16 + 288 = 304: a first payload of 10
        // bytes sits at 304 and the next one at 314.
        offsets[i] = static_cast<std::uint32_t>(start + region.size());
        region += payloadOf(entries[i]);
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].samePayloadAs) offsets[i] = offsets.at(*entries[i].samePayloadAs);
    return region;
}

}  // namespace

std::string buildArchive(const std::vector<Entry>& entries, const Layout& layout) {
    const std::size_t directoryBytes = entries.size() * kRecordBytes + layout.directoryTailBytes;
    // With the directory first, the payloads follow header and directory; otherwise they begin
    // right after the 16-byte header.
    const std::size_t payloadStart = kHeaderBytes + (layout.directoryFirst ? directoryBytes : 0);
    std::vector<std::uint32_t> offsets;
    const std::string payloads = placePayloads(entries, payloadStart, layout.payloadsReversed, offsets);
    std::string directory;
    for (std::size_t i = 0; i < entries.size(); ++i)
        directory += recordOf(entries[i], offsets[i], payloadOf(entries[i]));
    // The tail bytes are already counted in directoryBytes, so the payload offsets and the
    // header's length both take them into account.
    directory.append(layout.directoryTailBytes, '\x77');

    std::string header(kHeaderBytes, '\0');
    for (std::size_t i = 0; i < 4 && i < layout.magic.size(); ++i) header[i] = layout.magic[i];
    const std::size_t directoryAt = layout.directoryFirst ? kHeaderBytes : kHeaderBytes + payloads.size();
    // By default the offset is 16 when the directory comes first, or 16 plus every payload's
    // length when it comes last.
    putLittleEndian32(header, 4, layout.directoryOffset.value_or(static_cast<std::uint32_t>(directoryAt)));
    putLittleEndian32(header, 8, layout.directoryLength.value_or(static_cast<std::uint32_t>(directoryBytes)));
    header.replace(12, 4, "\x01\x02\x03\x04");  // unused bytes, never read
    return layout.directoryFirst ? header + directory + payloads : header + payloads + directory;
}

}  // namespace fixture
