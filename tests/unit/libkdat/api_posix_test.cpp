// The C API where POSIX hosts show it: names that are bytes of no code
// page, a link in the way of extraction, a file kept, and a destination
// beneath a file, with the host's words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/unit/libkdat/api_fixture.h"

namespace {

namespace fs = std::filesystem;

// Without an encoding a name is its bytes: the UTF-8 name where they are
// UTF-8, none where they are not; the block holds the bytes either way.
TEST(ApiNamesPosix, BytesThatAreNotUtf8HaveNoUtf8Name) {
    fixture::ScratchFolder folder("api-names-posix");
    const std::string path = api::writeArchive(folder, {{"caf\xE9.txt", "latin-1"}, {"caf\xC3\xA9.txt", "utf-8"}});
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    kdat_entry entry{};
    ASSERT_EQ(kdat_entry_at(archive.get(), 0, &entry, nullptr), KDAT_OK);
    EXPECT_EQ(std::string(entry.name_bytes, entry.name_length), "caf\xE9.txt");
    EXPECT_EQ(entry.name, nullptr);
    ASSERT_EQ(kdat_entry_at(archive.get(), 1, &entry, nullptr), KDAT_OK);
    EXPECT_STREQ(entry.name, "caf\xC3\xA9.txt");
    const char* block = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(kdat_name_block(archive.get(), &block, &length, nullptr), KDAT_OK);
    EXPECT_EQ(std::string(block, length), std::string("caf\xE9.txt\0caf\xC3\xA9.txt\0", 19));
}

class ApiExtractPosix : public ::testing::Test {
protected:
    fixture::ScratchFolder folder{"api-extract-posix"};
};

TEST_F(ApiExtractPosix, KeepsOrReplacesAFileInTheWayAndNeverFollowsALink) {
    const std::string path = api::writeArchive(folder, {{"a.txt", "new"}, {"linked\\b.txt", "b"}});
    const fs::path out = folder.path() / "out";
    fs::create_directories(out);
    fixture::writeFile((out / "a.txt").string(), "old");
    fs::create_directories(folder.path() / "elsewhere");
    fs::create_directory_symlink(folder.path() / "elsewhere", out / "linked");
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);

    const kdat_extract_options keep{nullptr, 0, nullptr, 0, 1, 1};
    kdat_extract_result result{};
    kdat_error error{};
    EXPECT_EQ(kdat_extract(archive.get(), out.string().c_str(), &keep, nullptr, nullptr, &result, &error),
              KDAT_ERROR_OUTPUT);
    EXPECT_EQ(std::string(error.text), path + ": #2 linked\\b.txt: a symbolic link is in the way: linked");
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(fixture::readFile((out / "a.txt").string()), "old");
    EXPECT_TRUE(fs::is_empty(folder.path() / "elsewhere"));

    EXPECT_EQ(kdat_extract_entry(archive.get(), 0, out.string().c_str(), 0, &error), KDAT_OK);
    EXPECT_EQ(fixture::readFile((out / "a.txt").string()), "new");
    EXPECT_EQ(kdat_extract_entry(archive.get(), 2, out.string().c_str(), 0, &error), KDAT_ERROR_ARGUMENT);
}

TEST_F(ApiExtractPosix, ADestinationThatCannotBeMadeIsTheRunsError) {
    const std::string path = api::writeArchive(folder, {{"a.txt", "a"}});
    fixture::writeFile(folder.pathOf("file"), "a file, not a folder");
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    const std::string destination = folder.pathOf("file") + "/below";
    kdat_error error{};
    EXPECT_EQ(kdat_extract(archive.get(), destination.c_str(), nullptr, nullptr, nullptr, nullptr, &error),
              KDAT_ERROR_OUTPUT);
    EXPECT_EQ(std::string(error.text), path + ": cannot make the destination folder " + destination + ": Not a directory");
}

}  // namespace
