// One entry placed into an output tree: each way it can end, and the order
// of the steps, which decides what a user sees when an entry fails twice
// over (an unsafe name and a corrupt stream, a kept file and a corrupt stream).
#include "extraction/entry_placing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"

namespace {

fixture::Entry corrupt(const std::string& name) {
    fixture::Entry entry(name, "never seen", true);
    entry.payload = "no zlib stream here";
    return entry;
}

fixture::Entry shortStream(const std::string& name) {
    fixture::Entry entry(name, "four", true);
    entry.size = 10;
    return entry;
}

fixture::Entry pastTheEnd(const std::string& name) {
    fixture::Entry entry(name, "gone");
    entry.offset = 0xFFFFFF00u;
    return entry;
}

struct PlacingCase {
    fixture::Entry entry;
    Placement placement;
    std::string reason;
    std::vector<std::string> present;  // below the destination, after the call; a folder's name ends with '/'
    std::string fileBytes;             // of the one file among them, when there is one
};

class EntryPlacing : public ::testing::Test {
protected:
    fixture::ScratchFolder folder_{"entry-placing"};
};

TEST_F(EntryPlacing, EachOutcomeAndWhatItLeaves) {
    const std::vector<PlacingCase> cases = {
        {fixture::Entry("sub\\a.txt", "alpha"), Placement::written, "", {"sub/", "sub/a.txt"}, "alpha"},
        {fixture::Entry("sub/a.txt", "alpha", true), Placement::written, "", {"sub/", "sub/a.txt"}, "alpha"},
        {shortStream("s.bin"), Placement::writtenShort, "inflates to 4 bytes, fewer than its size of 10",
         {"s.bin"}, "four"},
        // The name is judged before the payload is read, and nothing is made.
        {corrupt("..\\bad.bin"), Placement::failed, "unsafe name", {}, ""},
        {corrupt("dir\\"), Placement::failed, "name ends with a folder separator", {}, ""},
        // The folder is reached before the payload is read; the file never appears.
        {corrupt("sub\\bad.bin"), Placement::failed, "compressed data is corrupt", {"sub/"}, ""},
        {pastTheEnd("gone.bin"), Placement::failed, "payload reaches past the end of the file", {}, ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PlacingCase& c = cases[i];
        SCOPED_TRACE(c.entry.name);
        const std::string destination = folder_.pathOf("out" + std::to_string(i));
        const std::string archivePath = folder_.pathOf("test" + std::to_string(i) + ".dat");
        fixture::writeFile(archivePath, fixture::buildArchive({c.entry}));
        LoadedArchive archive;
        ASSERT_EQ(openArchive(archive, archivePath.c_str()), ArchiveOpening::opened);
        OutputTree tree;
        ASSERT_EQ(tree.open(destination, platform::NameForm::native).outcome, TreeOutcome::done);
        ReadAhead ahead(archive.archiveStream, archive.entries.get(), {0}, ReadAheadLimits{});
        const PlacedEntry placed = placeEntry(tree, EntryReader(archive.archiveStream, ahead),
                                              {entryName(archive.entries[0]), 0, archive.entries[0]}, false);
        EXPECT_EQ(placed.placement, c.placement);
        EXPECT_EQ(placed.reason, c.reason);
        std::vector<std::string> present;
        std::string fileBytes;
        for (const auto& item : std::filesystem::recursive_directory_iterator(destination)) {
            const std::string below = item.path().lexically_relative(destination).generic_string();
            present.push_back(item.is_directory() ? below + "/" : below);
            if (item.is_regular_file()) fileBytes = fixture::readFile(item.path().string());
        }
        std::sort(present.begin(), present.end());
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(fileBytes, c.fileBytes);
        releaseArchive(archive);
    }
}

// A file kept in place costs no read: the corrupt stream behind it is never judged.
TEST_F(EntryPlacing, AKeptFileIsNeitherReadNorReplaced) {
    const std::string archivePath = folder_.pathOf("test.dat");
    fixture::writeFile(archivePath, fixture::buildArchive({corrupt("kept.bin")}));
    std::filesystem::create_directories(folder_.pathOf("out"));
    fixture::writeFile(folder_.pathOf("out/kept.bin"), "earlier");
    LoadedArchive archive;
    ASSERT_EQ(openArchive(archive, archivePath.c_str()), ArchiveOpening::opened);
    for (const bool keepExisting : {true, false}) {
        SCOPED_TRACE(keepExisting);
        OutputTree tree;
        ASSERT_EQ(tree.open(folder_.pathOf("out"), platform::NameForm::native).outcome, TreeOutcome::done);
        ReadAhead ahead(archive.archiveStream, archive.entries.get(), {0}, ReadAheadLimits{});
        const PlacedEntry placed = placeEntry(tree, EntryReader(archive.archiveStream, ahead),
                                              {"kept.bin", 0, archive.entries[0]}, keepExisting);
        EXPECT_EQ(placed.placement, keepExisting ? Placement::kept : Placement::failed);
        EXPECT_EQ(placed.reason, keepExisting ? "" : "compressed data is corrupt");
        EXPECT_EQ(fixture::readFile(folder_.pathOf("out/kept.bin")), "earlier");
    }
    releaseArchive(archive);
}

}  // namespace
