// The C API's archive: opening and its failures in kdat's words, the facts
// and names of entries, and finding an entry as kdat cat finds it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "tests/support/zlib_streams.h"
#include "tests/unit/libkdat/api_fixture.h"

namespace {

struct OpeningCase {
    const char* name;
    // For the missing-file case, the empty string means no file is written.
    std::string bytes;  // the file's; none written when empty
    // nullptr asks for no name conversion.
    const char* encoding;
    int status;
    const char* reason;  // after "PATH: "
};

TEST(ApiOpening, FailsWithKdatsWords) {
    const std::string sound = fixture::buildArchive({{"a.txt", "alpha"}});
    // A directory length far past the bytes written makes the archive incomplete rather than
    // foreign.
    const std::string pastEnd = fixture::buildArchive({{"a.txt", "alpha"}}, {.directoryLength = 144 * 1000});
    const OpeningCase cases[] = {
        // The host's words follow; kdat's own line is compared whole in kdat's tests.
        {"missing file", "", nullptr, KDAT_ERROR_CANNOT_OPEN, "cannot open: "},
        {"not an archive", "PK\x03\x04 and more than a header's bytes", nullptr, KDAT_ERROR_NOT_ARCHIVE,
         "not a DAT archive"},
        {"shorter than a header", "KDAT", nullptr, KDAT_ERROR_NOT_ARCHIVE, "too short for a DAT header: 4 bytes"},
        {"directory past the end", pastEnd, nullptr, KDAT_ERROR_INCOMPLETE,
         "the directory reaches past the end of the file"},
    };
    fixture::ScratchFolder folder("api-opening");
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.pathOf(std::string(c.name) + ".dat");
        if (!c.bytes.empty()) fixture::writeFile(path, c.bytes);
        api::OpenArchive archive;
        EXPECT_EQ(archive.open(path, c.encoding), c.status);
        EXPECT_EQ(archive.error.code, c.status);
        const std::string line = path + ": " + c.reason;
        // For a file that cannot open, only the line up to "cannot open: " is compared, since the
        // host's words follow. Other lines are compared whole.
        EXPECT_EQ(std::string(archive.error.text).substr(0, c.status == KDAT_ERROR_CANNOT_OPEN ? line.size() : std::string::npos),
                  line);
        // A failed open leaves no archive handle.
        EXPECT_EQ(archive.get(), nullptr);
    }
    const std::string path = folder.pathOf("sound.dat");
    fixture::writeFile(path, sound);
    api::OpenArchive archive;
    // The unknown encoding is refused though the file is sound; reopening the same object then
    // clears both the code and the text.
    EXPECT_EQ(archive.open(path, "no-such-code-page"), KDAT_ERROR_ARGUMENT);
    EXPECT_STREQ(archive.error.text, "unknown name encoding no-such-code-page");
    EXPECT_EQ(archive.open(path), KDAT_OK);
    EXPECT_EQ(archive.error.code, KDAT_OK);
    EXPECT_STREQ(archive.error.text, "");
}

// Each call given a null archive or output returns KDAT_ERROR_ARGUMENT or 0, and the close calls
// accept null.
TEST(ApiOpening, NullArgumentsAreRefusedNotFollowed) {
    kdat_archive* archive = nullptr;
    kdat_error error{};
    EXPECT_EQ(kdat_open(nullptr, nullptr, &archive, &error), KDAT_ERROR_ARGUMENT);
    EXPECT_EQ(kdat_open("x.dat", nullptr, nullptr, nullptr), KDAT_ERROR_ARGUMENT);
    EXPECT_EQ(kdat_entry_count(nullptr), 0);
    kdat_entry entry{};
    EXPECT_EQ(kdat_entry_at(nullptr, 0, &entry, &error), KDAT_ERROR_ARGUMENT);
    char byte = 0;
    EXPECT_EQ(kdat_read(nullptr, 0, &byte, 1, nullptr, &error), KDAT_ERROR_ARGUMENT);
    EXPECT_STREQ(error.text, "kdat_read: no buffer, or nowhere to put its length");
    EXPECT_EQ(kdat_reader_open(nullptr, 0, nullptr, &error), KDAT_ERROR_ARGUMENT);
    std::size_t length = 0;
    EXPECT_EQ(kdat_reader_read(nullptr, &byte, 1, &length, &error), KDAT_ERROR_ARGUMENT);
    kdat_close(nullptr);
    kdat_reader_close(nullptr);
    EXPECT_STREQ(kdat_version(), PROJECT_VERSION_TEXT);
    EXPECT_STREQ(kdat_status_text(KDAT_ERROR_NOT_ARCHIVE), "not a DAT archive");
}

TEST(ApiEntries, GiveEachRecordsFactsAndNames) {
    fixture::ScratchFolder folder("api-entries");
    // 128 bytes with no NUL among them; the API still gives 128 as the length and a terminated
    // name.
    fixture::Entry longName(std::string(128, 'n'), "no NUL in the name field");
    const std::string path = api::writeArchive(
        folder, {{"maps\\town.map", "stored bytes"}, {"a/b.txt", std::string(5000, 'z'), true}, longName});
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    ASSERT_EQ(kdat_entry_count(archive.get()), 3);

    kdat_entry entry{};
    ASSERT_EQ(kdat_entry_at(archive.get(), 1, &entry, nullptr), KDAT_OK);
    // number counts from 1, so the entry at index 1 is number 2.
    EXPECT_EQ(entry.number, 2);
    EXPECT_EQ(std::string_view(entry.name_bytes, entry.name_length), "a/b.txt");
    EXPECT_STREQ(entry.name, "a/b.txt");
    EXPECT_EQ(entry.size, 5000u);
    EXPECT_EQ(entry.packed_size, fixture::compressZlib(std::string(5000, 'z')).size());
    EXPECT_EQ(entry.compressed, 1);
    // The first entry's bytes start at 16, and the second follows right after the 12 stored bytes
    // of "stored bytes".
    EXPECT_EQ(entry.offset, 16u + 12u);

    ASSERT_EQ(kdat_entry_at(archive.get(), 0, &entry, nullptr), KDAT_OK);
    EXPECT_EQ(entry.compressed, 0);
    // A stored entry reports packed_size 0.
    EXPECT_EQ(entry.packed_size, 0u);
    EXPECT_EQ(entry.offset, 16u);
    ASSERT_EQ(kdat_entry_at(archive.get(), 2, &entry, nullptr), KDAT_OK);
    EXPECT_EQ(entry.name_length, 128u);
    EXPECT_EQ(std::string(entry.name), std::string(128, 'n'));

    kdat_error error{};
    EXPECT_EQ(kdat_entry_at(archive.get(), 3, &entry, &error), KDAT_ERROR_ARGUMENT);
    // The message numbers the entry from 1, so index 3 reads "#4".
    EXPECT_EQ(std::string(error.text), path + ": no entry #4");
    EXPECT_EQ(kdat_entry_at(archive.get(), -1, &entry, &error), KDAT_ERROR_ARGUMENT);

    const char* block = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(kdat_name_block(archive.get(), &block, &length, nullptr), KDAT_OK);
    // Names lie back to back, each ended by NUL: "maps\\town.map" is 13 bytes plus 1, "a/b.txt" 7
    // plus 1, giving 22 before the long name.
    EXPECT_EQ(std::string(block, length),
              std::string("maps\\town.map\0a/b.txt\0", 22) + std::string(128, 'n') + '\0');
}

TEST(ApiEntries, ConvertNamesFromTheEncodingGiven) {
    fixture::ScratchFolder folder("api-encoding");
    const std::string path = api::writeArchive(folder, {{"caf\xE9\\men\xFC.txt", "x"}});
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path, "cp1252"), KDAT_OK);
    kdat_entry entry{};
    ASSERT_EQ(kdat_entry_at(archive.get(), 0, &entry, nullptr), KDAT_OK);
    // CP1252's 0xE9 and 0xFC become UTF-8 é and ü.
    EXPECT_STREQ(entry.name, "caf\xC3\xA9\\men\xC3\xBC.txt");
    std::int32_t index = -1;
    // Finding uses the converted names, with case and separators ignored as kdat cat does.
    EXPECT_EQ(kdat_find(archive.get(), "CAF\xC3\xA9/men\xC3\xBC.TXT", &index, nullptr), KDAT_OK);
    EXPECT_EQ(index, 0);
}

struct FindCase {
    const char* wanted;
    std::int32_t index;  // -1: no entry
};

TEST(ApiFind, FindsAsKdatCatFinds) {
    fixture::ScratchFolder folder("api-find");
    const std::string path = api::writeArchive(
        folder, {{"data\\Items.tbl", "first"}, {"readme.txt", "r"}, {"DATA\\items.TBL", "second"}, {"#2", "hash"}});
    const FindCase cases[] = {
        {"data\\Items.tbl", 2},  // of two entries with one name, the last
        {"data/items.tbl", 2},   // case and slashes do not matter
        {"README.TXT", 1},       {"#1", 0},       {"#4", 3}, {"#0", -1}, {"#5", -1},
        {"readme", -1},          {"data", -1},    {"", -1},
    };
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.wanted);
        // Starting at 99 shows that a failed find sets -1 itself.
        std::int32_t index = 99;
        kdat_error error{};
        const int status = kdat_find(archive.get(), c.wanted, &index, &error);
        EXPECT_EQ(index, c.index);
        if (c.index >= 0) {
            EXPECT_EQ(status, KDAT_OK);
        } else {
            EXPECT_EQ(status, KDAT_ERROR_NO_ENTRY);
            EXPECT_EQ(std::string(error.text), path + ": no entry " + c.wanted);
        }
    }
}

TEST(ApiErrors, CutALongTextAtACharactersBoundary) {
    fixture::ScratchFolder folder("api-long-text");
    const std::string path = api::writeArchive(folder, {{"a", "a"}});
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    std::string wanted;
    while (wanted.size() < 2 * KDAT_ERROR_TEXT_BYTES) wanted += "\xC3\xA9";  // é, two bytes each
    kdat_error error{};
    std::int32_t index = 0;
    ASSERT_EQ(kdat_find(archive.get(), wanted.c_str(), &index, &error), KDAT_ERROR_NO_ENTRY);
    const std::string text = error.text;
    // Below the buffer size to leave room for NUL, and above size minus 3, so the cut drops no
    // more than a character's two bytes.
    EXPECT_LT(text.size(), std::size_t{KDAT_ERROR_TEXT_BYTES});
    EXPECT_GT(text.size(), std::size_t{KDAT_ERROR_TEXT_BYTES} - 3);
    const std::string prefix = path + ": no entry ";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
    // The path's bytes are subtracted, so what is left counts only é's kept; an even count means
    // no é was split.
    EXPECT_EQ((text.size() - prefix.size()) % 2, 0u) << "cut inside a character";
}

}  // namespace
