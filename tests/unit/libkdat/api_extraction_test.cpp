// The C API's extraction: the tree kdat extract writes, with its choice of
// entries, its refusals and their words, and what it does to files that
// stand in the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/zlib_streams.h"
#include "tests/unit/libkdat/api_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every file beneath `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    // recursive_directory_iterator throws on a missing folder, so a destination never made reads
    // as an empty tree instead.
    if (!fs::exists(root)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file()) files[fs::relative(item.path(), root).generic_string()] = fixture::readFile(item.path().string());
    return files;
}

// One call of the failure callback: the entry number it was given, with the code and text copied
// out of the error record.
struct Failure {
    std::int32_t number;
    int code;
    std::string text;
};

// The callback handed to kdat_extract; `context` must point to a std::vector<Failure>, which gains
// one element per call, in call order.
void collect(void* context, std::int32_t number, const kdat_error* failure) {
    static_cast<std::vector<Failure>*>(context)->push_back({number, failure->code, failure->text});
}

class ApiExtract : public ::testing::Test {
protected:
    fixture::ScratchFolder folder{"api-extract"};

    // Numbered 1 to 6 in the library's words: #4 is marked compressed but holds no zlib stream, #5
    // climbs out of the destination, and #3 mixes both separators, landing as maps/sub/cave.map.
    std::vector<fixture::Entry> entries() const {
        fixture::Entry corrupt("maps\\broken.map", "broken", true);
        corrupt.payload = "not a zlib stream";
        return {{"readme.txt", "read me"},
                {"maps\\town.map", std::string(3000, 't'), true},
                {"maps/sub\\cave.map", "cave"},
                corrupt,
                {"..\\escape.txt", "out"},
                {"sounds\\a.wav", "wave"}};
    }
};

struct ChoiceCase {
    const char* name;
    std::vector<const char*> include, exclude;
    std::vector<std::string> files;
};

TEST_F(ApiExtract, WritesTheChosenEntriesAndTellsEachFailure) {
    const std::string path = api::writeArchive(folder, entries());
    api::OpenArchive archive;
    ASSERT_EQ(archive.open(path), KDAT_OK);
    // Every choice that takes in maps\broken.map meets its fault; only the last, which leaves out
    // both *.map and ..\escape.txt, ends without a failure.
    const std::vector<ChoiceCase> cases = {
        {"every entry", {}, {}, {"maps/sub/cave.map", "maps/town.map", "readme.txt", "sounds/a.wav"}},
        {"-i *.map", {"*.map"}, {}, {"maps/sub/cave.map", "maps/town.map"}},
        {"-i maps -x sub", {"maps"}, {"sub"}, {"maps/town.map"}},
        {"-x *.map -x ..*", {}, {"*.map", "..*"}, {"readme.txt", "sounds/a.wav"}},
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const ChoiceCase& c = cases[at];
        SCOPED_TRACE(c.name);
        const fs::path out = folder.path() / ("out" + std::to_string(at));
        const kdat_extract_options options{c.include.data(), c.include.size(), c.exclude.data(), c.exclude.size(), 0, 2};
        std::vector<Failure> failures;
        kdat_extract_result result{};
        kdat_error error{};
        const int status = kdat_extract(archive.get(), out.string().c_str(), &options, collect, &failures, &result, &error);
        std::vector<std::string> written;
        for (const auto& [name, bytes] : treeOf(out)) written.push_back(name);
        EXPECT_EQ(written, c.files);
        // The broken entry is in no expected list: a failed entry leaves no file behind and is not
        // counted as written.
        EXPECT_EQ(result.written, c.files.size());
        EXPECT_EQ(result.skipped, 0u);
        EXPECT_EQ(result.failed, failures.size());
        if (failures.empty()) {
            EXPECT_EQ(status, KDAT_OK);
        } else {
            // The run's status and text are those of its first failure; in the first case that is
            // #4's corruption, though #5 fails too.
            EXPECT_EQ(status, failures.front().code);
            EXPECT_EQ(error.text, failures.front().text);
        }
    }
    // Null options take every entry, and null result and error records are accepted.
    std::vector<Failure> failures;
    ASSERT_EQ(kdat_extract(archive.get(), (folder.path() / "all").string().c_str(), nullptr, collect, &failures, nullptr,
                           nullptr),
              KDAT_ERROR_CORRUPT);
    // Both faults are told in archive order, each with the archive path and entry number before
    // its reason.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].number, 4);
    EXPECT_EQ(failures[0].code, KDAT_ERROR_CORRUPT);
    EXPECT_EQ(failures[0].text, path + ": #4 maps\\broken.map: compressed data is corrupt");
    EXPECT_EQ(failures[1].code, KDAT_ERROR_NAME);
    EXPECT_EQ(failures[1].text, path + ": #5 ..\\escape.txt: unsafe name");
    // The escaping name would have landed beside the destination, in the scratch folder itself.
    EXPECT_FALSE(fs::exists(folder.path() / "escape.txt"));
    EXPECT_EQ(treeOf(folder.path() / "all")["maps/town.map"], std::string(3000, 't'));
}

}  // namespace
