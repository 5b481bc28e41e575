// Any bytes as one entry's payload, read whole and read in chunks of any
// size: both readings must give the same verdict, the same words and, for
// a sound or short stream, the same bytes; a failed chunked reading may have
// handed on no more than the entry's size.
//
// The input: a byte of flags (bit 0: stored), a byte for the chunk size
// (1 to 256), the entry's size as 4 bytes little-endian (taken modulo 1 MiB),
// then the payload.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "archive/open_archive.h"
#include "reading/entry_reader.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::size_t kPreamble = 6;

struct Input {
    bool stored;
    std::size_t chunkBytes;
    std::uint32_t size;
    std::string payload;
};

Input readInput(const std::uint8_t* data, std::size_t length) {
    std::uint32_t size = 0;
    for (int i = 5; i >= 2; --i) size = size << 8 | data[i];
    return {(data[0] & 1) != 0, std::size_t{data[1]} + 1, size % (std::uint32_t{1} << 20),
            std::string(reinterpret_cast<const char*>(data + kPreamble), length - kPreamble)};
}

struct Reading {
    EntryRead read;
    std::string bytes;
};

Reading readWhole(LoadedArchive& archive) {
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), {0}, ReadAheadLimits{});
    EntryPayload payload;
    Reading reading{EntryReader(archive.archiveStream, ahead).whole(0, archive.entries[0], payload), {}};
    if (payload.bytes) reading.bytes.assign(reinterpret_cast<const char*>(payload.bytes.get()), payload.length);
    return reading;
}

Reading readInChunks(LoadedArchive& archive, std::size_t chunkBytes) {
    Reading reading;
    reading.read = streamEntry(
        archive.archiveStream, archive.entries[0],
        [&reading, chunkBytes](const unsigned char* bytes, std::size_t length) {
            if (length > chunkBytes) fuzz::fail("a chunk larger than asked for");
            reading.bytes.append(reinterpret_cast<const char*>(bytes), length);
            return true;
        },
        chunkBytes);
    return reading;
}

void compare(const Reading& whole, const Reading& chunked, std::uint32_t size) {
    if (chunked.read.verdict != whole.read.verdict || chunked.read.reason != whole.read.reason)
        fuzz::fail("whole: \"" + whole.read.reason + "\", in chunks: \"" + chunked.read.reason + "\"");
    const bool gaveBytes = whole.read.verdict == ReadVerdict::sound || whole.read.verdict == ReadVerdict::shortStream;
    if (gaveBytes && chunked.bytes != whole.bytes) fuzz::fail("the chunks differ from the whole payload");
    if (chunked.bytes.size() > size) fuzz::fail("more bytes than the entry's size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
    if (length < kPreamble) return 0;
    const Input input = readInput(data, length);
    const std::filesystem::path path = fuzz::processFolder() / "stream.dat";
    fixture::writeFile(path.string(), fuzz::oneEntryArchive(input.stored, input.payload, input.size));
    LoadedArchive archive;
    if (openArchive(archive, path.c_str()) != ArchiveOpening::opened) fuzz::fail("the archive did not open");
    compare(readWhole(archive), readInChunks(archive, input.chunkBytes), input.size);
    releaseArchive(archive);
    return 0;
}
