/*
 * Tests the listing. rowAfterPageDown and rowAfterPageUp give the first row shown after a key.
 * printEntryRow prints one entry of archiveState. printPage prints up to twenty rows starting at
 * the global firstRow. Entries are built directly in archiveState, and TearDown releases them and
 * resets firstRow for the next test.
 */
#include "kdat-extract/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kdat-extract/archive_record.h"

namespace {

// The expected rows follow one rule. Down adds 20 while that stays below the count, and otherwise
// goes to count minus 20, but not below 0. Up subtracts 20, but not below 0. With 45 entries, down
// from 40 gives 25.
TEST(PageArithmetic, KeySequencesMoveTheFirstRowAsDocumented) {
    const struct {
        std::int32_t entryCount;
        std::int32_t startRow;
        std::string keys;  // 'D' page down, 'U' page up
        std::vector<std::int32_t> rows;  // first row after each key
    } cases[] = {
        {20, 0, "D", {0}},
        {7, 0, "DD", {0, 0}},
        {21, 0, "DDD", {20, 1, 1}},
        {45, 0, "DDDD", {20, 40, 25, 25}},
        {45, 25, "UU", {5, 0}},
        {45, 40, "UUU", {20, 0, 0}},
        {0, 0, "DU", {0, 0}},
        {29826161, 29826141, "DU", {29826141, 29826121}},
    };
    for (const auto& c : cases) {
        std::int32_t row = c.startRow;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            row = c.keys[i] == 'D' ? rowAfterPageDown(row, c.entryCount) : rowAfterPageUp(row);
            EXPECT_EQ(row, c.rows[i]) << c.entryCount << " entries, key " << i + 1 << " of " << c.keys;
        }
    }
}

class ListingOutput : public ::testing::Test {
protected:
    void giveEntries(std::int32_t count) {
        // The {} zero-fills every entry, so each name ends in NULs after its text.
        archiveState.entries.reset(new DirectoryEntry[count]{});
        archiveState.entryCount = count;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::string name = "e" + std::to_string(i + 1);
            std::memcpy(archiveState.entries[i].name, name.c_str(), name.size() + 1);
            archiveState.entries[i].size = static_cast<std::uint32_t>(i);
        }
    }
    // firstRow is global, so it is reset here as well as by the test that moves it.
    void TearDown() override {
        closeArchive();
        firstRow = 0;
    }
};

TEST_F(ListingOutput, RowShowsPositionNameAndExtractedLength) {
    giveEntries(1);
    // Copies 20 bytes, an inner NUL and "tail" among them, so the row shows the name only up to
    // its first NUL.
    std::memcpy(archiveState.entries[0].name, "sound\\door.wav\0tail", 20);
    archiveState.entries[0].size = 300;
    // A packed size different from the size shows which of the two the row prints.
    archiveState.entries[0].packedSize = 120;
    ::testing::internal::CaptureStdout();
    printEntryRow(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 sound\\door.wav 300 bytes \n");
}

TEST_F(ListingOutput, LengthsOf2GiBAndMoreShowUnsigned) {
    giveEntries(1);
    // The largest 32-bit value prints as 4294967295, not as a negative number.
    archiveState.entries[0].size = 0xFFFFFFFFu;
    ::testing::internal::CaptureStdout();
    printEntryRow(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 e1 4294967295 bytes \n");
}

TEST_F(ListingOutput, NameWithoutNulShowsItsWholeFieldAndNoMore) {
    // A second entry follows the first in memory, so a row that read past the name field would
    // pick up its bytes.
    giveEntries(2);
    std::memset(archiveState.entries[0].name, 'n', kNameBytes);
    ::testing::internal::CaptureStdout();
    printEntryRow(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 " + std::string(128, 'n') + " 0 bytes \n");
}

TEST_F(ListingOutput, ControlBytesOfANameShowAsQuestionMarks) {
    giveEntries(1);
    // Escape, BEL, carriage return and DEL each print as '?', while the printable bytes between
    // them print unchanged.
    const char name[] = "\x1b[2J\x1b]0;t\x07\r\x7fok";
    std::memcpy(archiveState.entries[0].name, name, sizeof name);
    ::testing::internal::CaptureStdout();
    printEntryRow(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1 ?[2J?]0;t???ok 0 bytes \n");
}

TEST_F(ListingOutput, PageShowsAtMostTwentyRowsFromTheFirstRow) {
    giveEntries(45);
    // Only five entries remain from row 40 of 45, so the page is short rather than padded.
    firstRow = 40;
    ::testing::internal::CaptureStdout();
    printPage();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "41 e41 40 bytes \n42 e42 41 bytes \n43 e43 42 bytes \n44 e44 43 bytes \n45 e45 44 bytes \n");
    firstRow = 0;
    ::testing::internal::CaptureStdout();
    printPage();
    const std::string page = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 20);
    // That row is 17 characters long, so finding it 17 from the end shows that entry 20 is the
    // page's last row.
    EXPECT_EQ(page.rfind("20 e20 19 bytes \n"), page.size() - 17);
}

}  // namespace
