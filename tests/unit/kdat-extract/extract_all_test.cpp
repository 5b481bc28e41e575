// Space run in this process, with the run's end throwing back to the test: a
// failure ends the run through fatalStop, which must stop the threads reading
// ahead before it closes the archive and releases the directory they read.
// Under the sanitizers, a thread still reading would show as a race or a use
// after free.
#include "kdat-extract/extraction_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kdat-extract/archive_record.h"
#include "kdat-extract/loading.h"
#include "platform/archive_location.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/noise.h"
#include "tests/support/test_files.h"
#include "tests/support/throwing_process_end.h"

namespace {

namespace fs = std::filesystem;

class ExtractAll : public ::testing::Test {
protected:
    void SetUp() override { startedIn_ = fs::current_path(); }
    void TearDown() override {
        fs::current_path(startedIn_);
        closeArchive();
    }

    // Extracts everything of an archive of `entries`; returns what was printed.
    std::string extractEverything(const std::vector<fixture::Entry>& entries, bool& ended) {
        const std::string path = folder_.pathOf("test.dat");
        fixture::writeFile(path, fixture::buildArchive(entries));
        copyText(archiveState.archivePath, sizeof archiveState.archivePath, path.c_str());
        platform::findArchiveFolder(archiveState.archivePath, archiveState.archiveFolder,
                                    sizeof archiveState.archiveFolder);
        ::testing::internal::CaptureStdout();
        ended = !fixture::runUntilEnd([] {
            loadArchive();
            extractAll();
        });
        return ::testing::internal::GetCapturedStdout();
    }

    fixture::ScratchFolder folder_{"extract-all"};
    fs::path startedIn_;
};

TEST_F(ExtractAll, AFailureStopsTheReadAheadBeforeTheArchiveCloses) {
    std::vector<fixture::Entry> entries;
    for (int n = 0; n < 200; ++n)
        entries.emplace_back("e" + std::to_string(n), fixture::noise(n < 60 ? 100 : 256 * 1024, n), n % 2 == 0);
    entries[60] = fixture::Entry("e60", "content", true);
    entries[60].payload = "no zlib stream";
    bool ended = false;
    const std::string printed = extractEverything(entries, ended);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(printed.ends_with("ERROR : Bad Compressed Data for File e60\n")) << printed;
    EXPECT_FALSE(archiveState.archiveStream.file.isOpen());
    EXPECT_EQ(archiveState.entries, nullptr);
    EXPECT_EQ(fixture::readFile(folder_.pathOf("e59")), entries[59].content);
    EXPECT_FALSE(fs::exists(folder_.pathOf("e61")));
}

// Space twice in one run: the second command reads ahead afresh, over the
// sizes the first one corrected.
TEST_F(ExtractAll, EachCommandReadsAheadAfresh) {
    std::vector<fixture::Entry> entries;
    for (int n = 0; n < 50; ++n) entries.emplace_back("e" + std::to_string(n), fixture::noise(5000, n), true);
    entries[7].size = 9000;  // more room than its stream fills: corrected to 5000 by the first command
    bool ended = false;
    extractEverything(entries, ended);
    ASSERT_FALSE(ended);
    EXPECT_EQ(archiveState.entries[7].size, 5000u);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(fixture::runUntilEnd(extractAll));
    ::testing::internal::GetCapturedStdout();
    for (int n = 0; n < 50; ++n) EXPECT_EQ(fixture::readFile(folder_.pathOf("e" + std::to_string(n))), entries[n].content);
}

}  // namespace
