/*
 * Tests parseFilterBlock, which splits a block of NUL-terminated strings into label and pattern
 * pairs and stops at the first empty string.
 */
#include "kdat-extract/file_dialog.h"

#include <gtest/gtest.h>

#include "kdat-extract/start_up.h"

namespace {

TEST(FileDialog, TheArchiveFilterHoldsTwoPairsWithDatFilesFirst) {
    const std::vector<FileFilter> filters = parseFilterBlock(kDialogFilter);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].label, "Korvelin DAT Files (*.dat)");
    EXPECT_EQ(filters[0].pattern, "*.dat");
    EXPECT_EQ(filters[1].label, "All Files<bad idea>(*.*)");
    EXPECT_EQ(filters[1].pattern, "*.*");
}

// Each literal gets one more NUL at its end, so "\0" is an empty block. A pair after the empty
// string is ignored, and a label without a pattern gives no pair.
TEST(FileDialog, FilterBlockParsingStopsAtTheEmptyString) {
    EXPECT_TRUE(parseFilterBlock("\0").empty());
    EXPECT_EQ(parseFilterBlock("Text\0*.txt\0\0Hidden\0*.x\0").size(), 1u);
    EXPECT_TRUE(parseFilterBlock("Unpaired\0\0").empty());
}

}  // namespace
