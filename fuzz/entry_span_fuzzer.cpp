// Any bytes as one entry's payload, read by the mount's span reader in a
// pattern the input picks: every read of an entry the whole read finds sound
// gives its bytes; of any other entry, a read is broken in the whole read's
// words, or gives the bytes that kdat cat gives there before its fault shows.
//
// The input, laid out as entry_stream_fuzzer's so that the two share their
// seeds: a byte of flags (bit 0: stored; bit 1: inflated whole and cached;
// the rest seed the reads), a byte for the checkpoint spacing (1 to 256 KiB),
// the entry's size as 4 bytes little-endian (taken modulo 1 MiB), then the
// payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "reading/entry_reader.h"
#include "fuzz/fuzz_support.h"
#include "mounting/entry_span_reader.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::size_t kPreamble = 6;

struct Input {
    bool stored;
    bool wholeAndCached;
    std::uint64_t spacing;
    unsigned seed;
    std::uint32_t size;
    std::string payload;
};

Input readInput(const std::uint8_t* data, std::size_t length) {
    std::uint32_t size = 0;
    for (int i = 5; i >= 2; --i) size = size << 8 | data[i];
    return {(data[0] & 1) != 0,
            (data[0] & 2) != 0,
            (std::uint64_t{data[1]} + 1) << 10,
            static_cast<unsigned>(data[0] >> 2),
            size % (std::uint32_t{1} << 20),
            std::string(reinterpret_cast<const char*>(data + kPreamble), length - kPreamble)};
}

struct Reading {
    EntryRead read;
    std::string bytes;
};

// kdat cat's reading: its verdict, and the bytes it wrote before giving it.
Reading readAsCatDoes(LoadedArchive& archive) {
    Reading reading;
    reading.read = streamEntry(archive.archiveStream, archive.entries[0],
                               [&reading](const unsigned char* bytes, std::size_t length) {
                                   reading.bytes.append(reinterpret_cast<const char*>(bytes), length);
                                   return true;
                               });
    return reading;
}

EntryRead readWhole(LoadedArchive& archive) {
    EntryPayload payload;
    return EntryReader(archive.archiveStream).whole(0, archive.entries[0], payload);
}

struct Span {
    std::uint64_t offset;
    std::size_t length;
};

// In order first, for half the seeds, then anywhere, past the end included.
std::vector<Span> spansOf(unsigned seed, std::uint32_t size) {
    std::mt19937 random(seed);
    std::vector<Span> spans;
    const std::size_t request = 1 + random() % (64 << 10);
    if (seed % 2 == 0)
        for (std::uint64_t at = 0; at < size; at += request) spans.push_back({at, request});
    for (int i = 0; i < 12; ++i) spans.push_back({random() % (std::uint64_t{size} + 100), 1 + random() % (96 << 10)});
    return spans;
}

void check(const SpanRead& read, const unsigned char* bytes, const Span& span, const Reading& cat,
           const EntryRead& whole, std::uint32_t size) {
    if (read.outcome == SpanOutcome::notEnoughMemory) return;
    if (read.outcome == SpanOutcome::entryBroken) {
        if (whole.verdict == ReadVerdict::sound) fuzz::fail("a sound entry read as broken: " + read.reason);
        if (read.reason != whole.reason)
            fuzz::fail("broken as \"" + read.reason + "\", the whole read says \"" + whole.reason + "\"");
        return;
    }
    if (read.outcome != SpanOutcome::read) fuzz::fail("neither read nor broken");
    const std::uint64_t expected = span.offset >= size ? 0 : std::min<std::uint64_t>(span.length, size - span.offset);
    if (read.length != expected) fuzz::fail("a read of the wrong length");
    if (read.length == 0) return;
    if (span.offset + read.length > cat.bytes.size()) fuzz::fail("bytes where kdat cat has none");
    if (cat.bytes.compare(span.offset, read.length, reinterpret_cast<const char*>(bytes), read.length) != 0)
        fuzz::fail("bytes other than kdat cat's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
    if (length < kPreamble) return 0;
    const Input input = readInput(data, length);
    const std::filesystem::path path = fuzz::processFolder() / "span.dat";
    fixture::writeFile(path.string(), fuzz::oneEntryArchive(input.stored, input.payload, input.size));
    LoadedArchive archive;
    if (openArchive(archive, path.c_str()) != ArchiveOpening::opened) fuzz::fail("the archive did not open");
    const EntryRead whole = readWhole(archive);
    const Reading cat = readAsCatDoes(archive);
    if (whole.verdict != ReadVerdict::notEnoughMemory && cat.read.verdict != ReadVerdict::notEnoughMemory) {
        const std::uint64_t wholeLimit = input.wholeAndCached ? input.size : 0;
        EntrySpanReader reader(archive, {std::uint64_t{4} << 20, wholeLimit, input.spacing});
        std::vector<unsigned char> buffer;
        for (const Span& span : spansOf(input.seed, input.size)) {
            buffer.assign(span.length, 0);
            const SpanRead read = reader.read(0, span.offset, buffer.data(), span.length);
            check(read, buffer.data(), span, cat, whole, input.size);
        }
    }
    releaseArchive(archive);
    return 0;
}
