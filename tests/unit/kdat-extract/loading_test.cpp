// kdat-extract's loading, run in this process: the run's end throws back to
// the test, so what a failed loading leaves held can be looked at, which a
// run of the real program cannot show.
#include "kdat-extract/loading.h"

#include <gtest/gtest.h>

#include <string>

#include "kdat-extract/archive_record.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"
#include "tests/support/throwing_process_end.h"

namespace {

class Loading : public ::testing::Test {
protected:
    void TearDown() override { closeArchive(); }

    // Loads the file at `path` as kdat-extract's archive; returns what was
    // printed, and whether loading returned rather than ending the run.
    std::string load(const std::string& path, bool& loaded) {
        copyText(archiveState.archivePath, sizeof archiveState.archivePath, path.c_str());
        ::testing::internal::CaptureStdout();
        loaded = fixture::runUntilEnd(loadArchive);
        return ::testing::internal::GetCapturedStdout();
    }

    fixture::ScratchFolder folder_{"loading"};
};

TEST_F(Loading, PrintsTheLoadingLineAndKeepsTheArchiveOpen) {
    const std::string path = folder_.pathOf("test.dat");
    fixture::writeFile(path, fixture::buildArchive({{"one", "1"}, {"two", "22"}}));
    bool loaded = false;
    EXPECT_EQ(load(path, loaded), "Loading File " + path + " ...\n\n");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(archiveState.entryCount, 2);
    EXPECT_TRUE(archiveState.archiveStream.file.isOpen());
}

TEST_F(Loading, AFailureEndsTheRunWithItsLineAndNothingLeftHeld) {
    const struct {
        const char* name;
        std::string bytes;  // none: the file is not written
        const char* message;
    } cases[] = {
        {"missing.dat", "", "ERROR : Unable to Open Specified File %s\n"},
        {"text.dat", "This is not an archive.\n", "ERROR : File %s is not a DAT file\n"},
        {"cut.dat", fixture::buildArchive({{"one", "1"}, {"two", "2"}}).substr(0, 200),
         "ERROR : File %s is incomplete\n"},
    };
    for (const auto& c : cases) {
        const std::string path = folder_.pathOf(c.name);
        if (!c.bytes.empty()) fixture::writeFile(path, c.bytes);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        bool loaded = true;
        EXPECT_EQ(load(path, loaded), "Loading File " + path + " ...\n\n" + expected) << c.name;
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_FALSE(archiveState.archiveStream.file.isOpen()) << c.name;
        EXPECT_EQ(archiveState.header, nullptr) << c.name;
        EXPECT_EQ(archiveState.entries, nullptr) << c.name;
        EXPECT_EQ(archiveState.entryCount, 0) << c.name;
    }
}

}  // namespace
