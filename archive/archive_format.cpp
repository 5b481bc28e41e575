/*
 * Converts the header and directory records between host order and the file's little-endian bytes,
 * and derives counts, extents and name lengths from them. Encoding builds a byte image field by
 * field at the offsets the static_asserts pin. Decoding works the other way: the raw bytes are
 * read straight into the struct first, and then the numeric fields are fixed in place. So
 * decodeHeader or decodeEntry must run once, and only once, on each record read.
 */
#include "archive/archive_format.h"

#include <cstring>

std::uint32_t readLittleEndian32(const unsigned char* bytes) {
    // Each byte is shifted to its place, so the result does not depend on the host's order: bytes
    // 0x90 0x00 0x00 0x00 give 144.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
           std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

void writeLittleEndian32(std::uint32_t value, unsigned char* bytes) {
    // Byte i takes bits 8i to 8i+7, so 144 is written as 0x90 0x00 0x00 0x00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void encodeHeader(const ArchiveHeader& header, unsigned char (&bytes)[kHeaderBytes]) {
    std::memcpy(bytes, header.magic, sizeof header.magic);
    writeLittleEndian32(header.directoryOffset, bytes + offsetof(ArchiveHeader, directoryOffset));
    writeLittleEndian32(header.directoryLength, bytes + offsetof(ArchiveHeader, directoryLength));
    // The spare bytes are copied as they stand, so a record read and written again keeps them.
    std::memcpy(bytes + offsetof(ArchiveHeader, unused), header.unused, sizeof header.unused);
}

void encodeEntry(const DirectoryEntry& entry, unsigned char (&bytes)[kEntryBytes]) {
    std::memcpy(bytes, entry.name, sizeof entry.name);
    writeLittleEndian32(entry.offset, bytes + offsetof(DirectoryEntry, offset));
    writeLittleEndian32(entry.size, bytes + offsetof(DirectoryEntry, size));
    writeLittleEndian32(entry.packedSize, bytes + offsetof(DirectoryEntry, packedSize));
    std::memcpy(bytes + offsetof(DirectoryEntry, unused), entry.unused, sizeof entry.unused);
}

namespace {

// The field holds the file's bytes as they were copied in. Reading them back as little-endian
// gives the host value, which is unchanged on a little-endian host and swapped on a big-endian
// one.
void decodeField(std::uint32_t& field) {
    unsigned char bytes[sizeof field];
    std::memcpy(bytes, &field, sizeof field);
    field = readLittleEndian32(bytes);
}

}  // namespace

void decodeHeader(ArchiveHeader& header) {
    decodeField(header.directoryOffset);
    decodeField(header.directoryLength);
}

void decodeEntry(DirectoryEntry& entry) {
    decodeField(entry.offset);
    decodeField(entry.size);
    decodeField(entry.packedSize);
}

bool hasArchiveMagic(const ArchiveHeader& header) {
    return std::memcmp(header.magic, kArchiveMagic, sizeof kArchiveMagic) == 0;
}

std::int32_t countEntries(std::uint32_t directoryLength) {
    // Integer division drops the remainder: 300 bytes hold 2 records. 4294967295 / 144 is
    // 29,826,161, so the result always fits the signed type.
    return static_cast<std::int32_t>(directoryLength / kEntryBytes);
}

std::uint64_t directoryRecordsEnd(const ArchiveHeader& header) {
    // The sum is 64-bit, so it cannot wrap: an offset of 4294967200 plus one 144-byte record ends
    // at 4294967344, past 32 bits.
    return std::uint64_t{header.directoryOffset} +
           std::uint64_t{kEntryBytes} * static_cast<std::uint64_t>(countEntries(header.directoryLength));
}

std::size_t entryNameLength(const DirectoryEntry& entry) {
    // The search stops at the field's end, so a field with no NUL is never read past.
    const void* terminator = std::memchr(entry.name, '\0', kNameBytes);
    if (terminator == nullptr) return kNameBytes;
    return static_cast<std::size_t>(static_cast<const char*>(terminator) - entry.name);
}
