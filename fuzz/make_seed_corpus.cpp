// Writes the fuzzers' seed corpus: archives of every shape the tests build
// (for the loading and extraction targets), answers to the number prompt,
// entry names, and trees to pack.
//   make-seed-corpus FOLDER   writes FOLDER/archives, FOLDER/numbers, FOLDER/names, FOLDER/trees,
//                             FOLDER/streams, FOLDER/updates
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"
#include "tests/support/zlib_streams.h"

namespace {

using fixture::Entry;
using fixture::Layout;

// A seed file: name is its file name in the corpus folder, bytes its whole content.
struct Seed {
    const char* name;
    std::string bytes;
};

// These helpers take an Entry by value and return the changed copy, so they can wrap a brace-built
// entry inline in a list.
Entry withSize(Entry entry, std::uint32_t size) {
    entry.size = size;
    return entry;
}

Entry sharing(Entry entry, std::size_t index) {
    // index is the position, in the same list, of the entry whose payload this one reuses;
    // sharing(..., 0) points at the first.
    entry.samePayloadAs = index;
    return entry;
}

Entry withPayload(Entry entry, std::string payload) {
    entry.payload = std::move(payload);
    return entry;
}

Entry atOffset(Entry entry, std::uint32_t offset) {
    entry.offset = offset;
    return entry;
}

std::vector<Seed> archiveSeeds() {
    const std::string text = "row 1: ##..##..~~..##\nrow 2: ##..##..~~..##\nrow 3: ##..##..~~..##\n";
    // The explicit length of 20 takes the literal's bytes past its embedded NUL, where a plain
    // char* constructor would stop.
    const std::string binary = std::string("line\r\nnext\n\0\x1a\xff\x80 end", 20);
    // The third field marks an entry compressed, so the mixed list holds stored and compressed,
    // empty and non-empty entries, and names with folders.
    const std::vector<Entry> mixed = {
        {"readme.txt", binary}, {"data\\maps\\level1.map", text, true}, {"data\\empty.bin", ""},
        {"data\\maps\\empty.z", "", true}, {"a\\b.bin", "one-letter folder"}};
    // 5 bytes of "long\" plus 123 of 'n' make a 128-byte name.
    const std::string fullName = "long\\" + std::string(123, 'n');  // fills the field, no NUL
    Layout tail;
    // Twelve spare bytes follow the directory.
    tail.directoryTailBytes = 12;
    Layout badMagic;
    // A magic other than the one the archives are built with.
    badMagic.magic = "KDAU";
    Layout farDirectory;
    // An offset this close to the top of the 32-bit range lies far past the end of any seed here.
    farDirectory.directoryOffset = 0xFFFFFF00u;
    // Each pair becomes one file in the archives folder; "header-only" keeps the first 16 bytes of
    // an empty archive, and "short" is even shorter.
    return {
        {"stored", fixture::buildArchive({{"one.txt", "stored bytes"}})},
        {"compressed", fixture::buildArchive({{"one.txt", text, true}})},
        {"empty", fixture::buildArchive({})},
        {"mixed", fixture::buildArchive(mixed)},
        {"directory-first", fixture::buildArchive(mixed, {.directoryFirst = true})},
        {"payloads-reversed", fixture::buildArchive(mixed, {.directoryFirst = true, .payloadsReversed = true})},
        {"shared-payload", fixture::buildArchive({{"a.map", text, true}, sharing({"copy.map", text, true}, 0)})},
        {"nested-folders", fixture::buildArchive({{"a\\b\\c\\d\\e.txt", "deep"}, {"a\\b\\f.txt", "less deep"}})},
        {"name-without-nul", fixture::buildArchive({{fullName, "content"}})},
        {"directory-tail", fixture::buildArchive({{"x.txt", "x"}, {"y.txt", "y"}}, tail)},
        {"shorter-stream", fixture::buildArchive({withSize({"notes.txt", "only these bytes", true}, 100)})},
        {"corrupt-stream", fixture::buildArchive({withPayload({"broken.bin", "", true}, "not a zlib stream")})},
        {"payload-past-end", fixture::buildArchive({atOffset({"far.bin", "data"}, 0xFFFFFF00u)})},
        {"directory-past-end", fixture::buildArchive({{"x.txt", "x"}}, farDirectory)},
        {"folder-name-ends", fixture::buildArchive({{"docs\\", "text"}})},
        {"unsafe-name", fixture::buildArchive({{"ok.txt", "fine"}, {"..\\evil.txt", "payload"}})},
        {"not-a-dat-file", fixture::buildArchive({{"x.txt", "x"}}, badMagic)},
        {"header-only", fixture::buildArchive({}).substr(0, 16)},
        {"short", "KDAT\x10"},
    };
}

// Answers for the number prompt: decimal, octal and hex forms, a sign, trailing junk, two numbers
// on one line, blank lines, words, values too long for any integer, and one with no newline.
std::vector<Seed> numberSeeds() {
    return {{"one", "1\n"},       {"octal", "010\n"},      {"hex", "0x10\n"},        {"octal-ends", "08\n"},
            {"trailing", "12abc\n"}, {"negative", "-1\n"}, {"two", "+7 8\n"},        {"blank-lines", "  \n\n\t3\n"},
            {"word", "abc\n"},    {"bare-hex", "0x\n"},    {"long", "999999999999999999\n"},
            {"long-hex", "0xFFFFFFFFFFFFFFFFF\n"},         {"no-end", "42"}};
}

// Names with '\' and '/' separators, parent and root references, a drive prefix, a trailing
// separator, a doubled separator, dots and spaces, and a long three-part name.
std::vector<Seed> nameSeeds() {
    return {{"plain", "readme.txt"},     {"nested", "sounds\\doors\\door01.wav"}, {"slashes", "a/b/c.bin"},
            {"folder", "docs\\"},        {"parent", "..\\evil.txt"},             {"drive", "C:evil.txt"},
            {"inner-parent", "sub/../x"}, {"dots-spaces", ". .\\x"},             {"doubled", "a\\\\b"},
            {"root", "\\evil"},          {"long", std::string(60, 'f') + "\\" + std::string(60, 'g') + "\\x"}};
}

// A tree for the create target: a settings byte (the level, and flags for
// CP932 names and stored names), then each file as its name's length, its
// name, its content's length, its content and a repeat count.
std::string tree(char level, const std::vector<std::pair<std::string, std::string>>& files, char repeat = 0) {
    // The first byte is the settings byte: level 6 is 6, and 0x16 is level 6 with the CP932 flag.
    std::string bytes(1, level);
    for (const auto& [name, content] : files)
        bytes += static_cast<char>(name.size()) + name + static_cast<char>(content.size()) + content + repeat;
    return bytes;
}

std::vector<Seed> treeSeeds() {
    // Repeat 40 writes each content 41 times. The seeds cover names differing only in case, a file
    // and a folder whose names differ only in case, a backslash, a drive prefix and a 128-byte
    // name.
    return {{"plain", tree(6, {{"readme.txt", "hello"}, {"maps/level1.map", "row 1: ##..##\n"}}, 40)},
            {"stored", tree(0, {{"a/b/c.bin", "abc"}, {"empty", ""}})},
            {"case", tree(6, {{"Readme.txt", "1"}, {"readme.TXT", "2"}})},
            {"file-and-folder", tree(6, {{"data", "1"}, {"Data/x", "2"}})},
            {"backslash", tree(6, {{"a\\b", "x"}})},
            {"drive", tree(6, {{"C:x", "x"}, {"ok", "y"}})},
            {"long", tree(9, {{std::string(60, 'f') + "/" + std::string(67, 'g'), "x"}})},
            // 0x10: names go to CP932, where U+30BD ends in the byte of a backslash.
            {"cp932", tree(0x16, {{"\xe6\x97\xa5\xe6\x9c\xac/\xe3\x83\x86.txt", "te"}, {"\xe3\x82\xbd.txt", "so"}})},
            // 0x20: names with an 'a' are stored.
            {"store", tree(0x26, {{"data/a.map", "row 1: ##..##\n"}, {"b.txt", "row 1: ##..##\n"}}, 40)}};
}

// A payload with its reading: flags (bit 0: stored), chunk size - 1, the
// entry's size (4 bytes, little-endian), then the payload.
std::string streamSeed(bool stored, unsigned char chunk, std::uint32_t size, const std::string& payload) {
    // The chunk byte is the chunk size minus one, so 6 means 7 bytes and 255 means 256.
    std::string bytes{static_cast<char>(stored ? 1 : 0), static_cast<char>(chunk)};
    // The size goes out low byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(size >> (8 * i) & 0xFF));
    return bytes + payload;
}

std::vector<Seed> streamSeeds() {
    const std::string text = "row 1: ##..##\nrow 2: #....#\nrow 3: ##..##\n";
    std::string longText;
    // Two hundred numbered copies of the rows make a text long enough to cross many chunks of any
    // of the sizes used.
    for (int i = 0; i < 200; ++i) longText += text + std::to_string(i);
    const std::string packed = fixture::compressZlib(longText);
    const auto size = static_cast<std::uint32_t>(longText.size());
    // too-long claims 7 bytes fewer than the stream yields, too-short claims 7 more, and cut keeps
    // only the first half of the stream.
    return {{"sound", streamSeed(false, 6, size, packed)},
            {"too-long", streamSeed(false, 15, size - 7, packed)},
            {"too-short", streamSeed(false, 255, size + 7, packed)},
            {"cut", streamSeed(false, 3, size, packed.substr(0, packed.size() / 2))},
            {"empty", streamSeed(false, 0, 0, fixture::compressZlib(""))},
            {"stored", streamSeed(true, 9, static_cast<std::uint32_t>(text.size()), text)}};
}

// An archive and a tree for the update target: settings, the archive's
// length (2 bytes, little-endian) and bytes, then the tree's records.
std::string updateSeed(unsigned char settings, const std::string& archive, const std::string& records) {
    // Length low byte first: a 300-byte archive gives 0x2C then 0x01, as the update target reads
    // it.
    std::string bytes{static_cast<char>(settings), static_cast<char>(archive.size() & 0xFF),
                      static_cast<char>(archive.size() >> 8 & 0xFF)};
    return bytes + archive + records;
}

// The record layout matches what tree() writes, without the settings byte, so records can be
// joined after updateSeed's header.
std::string record(const std::string& name, const std::string& content, unsigned char repeat) {
    return std::string(1, static_cast<char>(name.size())) + name + std::string(1, static_cast<char>(content.size())) +
           content + std::string(1, static_cast<char>(repeat));
}

std::vector<Seed> updateSeeds() {
    // Two names differ only in case, and OLD.txt has no file in the tree, which exercises the kept
    // and deleted entries.
    const std::string archive = fixture::buildArchive({Entry("readme.txt", "old text", true), Entry("maps\\a.map", "map"),
                                                       Entry("OLD.txt", "gone"), Entry("Readme.TXT", "twice")});
    const std::string single = fixture::buildArchive({Entry("readme.txt", "old text", true), Entry("maps\\a.map", "map")});
    // The tree writes "maps/a.map" with '/', which filesBelow spells "maps\a.map", the archive's
    // own name for that entry.
    const std::string tree = record("readme.txt", "new text ", 20) + record("maps/a.map", "map", 0) + record("new.txt", "n", 3);
    // 6 is level 6; 0x16 is level 6 with --delete; 0x29 is level 9 (0x29 % 16 = 9) with names
    // containing an 'a' stored; "same" writes readme.txt with its old bytes once.
    return {{"changed", updateSeed(6, single, tree)},
            {"delete", updateSeed(0x16, single, tree)},
            {"stored", updateSeed(0x29, single, tree)},
            {"duplicates", updateSeed(6, archive, tree)},
            {"same", updateSeed(6, single, record("readme.txt", "old text", 0))}};
}

void writeSeeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds) {
    // The folder is made first, so writing needs no existing corpus layout; each seed overwrites
    // any file of its name.
    std::filesystem::create_directories(folder);
    for (const Seed& seed : seeds) fixture::writeFile((folder / seed.name).string(), seed.bytes);
}

}  // namespace

int main(int argumentCount, char** arguments) {
    // Anything but one folder argument prints usage and exits with 2, writing nothing.
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: make-seed-corpus FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = arguments[1];
    // Each target's seeds go to their own subfolder.
    writeSeeds(folder / "archives", archiveSeeds());
    writeSeeds(folder / "numbers", numberSeeds());
    writeSeeds(folder / "names", nameSeeds());
    writeSeeds(folder / "trees", treeSeeds());
    writeSeeds(folder / "streams", streamSeeds());
    writeSeeds(folder / "updates", updateSeeds());
    return 0;
}
