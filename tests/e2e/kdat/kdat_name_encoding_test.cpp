// --name-encoding: names converted from the archive maker's code page to
// UTF-8 for the listing, JSON and the extracted files' names.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

class NameEncoding : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        writeArchive({
            Entry("caf\xE9\\men\xFA.txt", "cp1252"),          // "café\menú.txt" in CP1252
            Entry("\x83\x65\x83\x58\x83\x67.txt", "cp932", true),  // "テスト.txt" in CP932
        });
    }
};

// In CP932 the first name breaks off inside a two-byte character (0xFA
// then '.'): an error for that entry, and the listing goes on.
TEST_F(NameEncoding, ListShowsAndJsonHoldsTheConvertedNames) {
    const RunResult run = kdat({"list", "--json", "--name-encoding", "CP932", "test.dat"});
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_EQ(run.err, "kdat: test.dat: #1 caf\xE9\\men\xFA.txt: name does not convert from CP932\n");
    const auto listing = nlohmann::json::parse(run.out);
    EXPECT_EQ(listing["entries"][1]["name"], "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt");
    EXPECT_FALSE(listing["entries"][1].contains("nameBytes"));
    EXPECT_EQ(listing["entries"][0]["nameBytes"], "636166e95c6d656efa2e747874");

    const RunResult text = kdat({"list", "--name-encoding", "CP1252", "test.dat"});
    EXPECT_EQ(text.status, 0) << describe(text);
    EXPECT_NE(text.out.find("  caf\xC3\xA9\\men\xC3\xBA.txt\n"), std::string::npos) << text.out;
}

TEST_F(NameEncoding, ExtractWritesUtf8NamesAndReportsANameThatDoesNotConvert) {
    // Every byte converts in CP1252; in ASCII no name does.
    const RunResult converted = kdat({"extract", "-q", "-C", "cp1252", "--name-encoding", "WINDOWS-1252", "test.dat"});
    EXPECT_EQ(converted.status, 0) << describe(converted);
    EXPECT_EQ(fixture::readFile(pathOf("cp1252/caf\xC3\xA9/men\xC3\xBA.txt")), "cp1252");

    const RunResult ascii = kdat({"extract", "-q", "-C", "ascii", "--name-encoding", "ASCII", "test.dat"});
    EXPECT_EQ(ascii.status, 1) << describe(ascii);
    const std::vector<std::string> errors = linesOf(ascii.err);
    ASSERT_EQ(errors.size(), 2u) << ascii.err;
    EXPECT_EQ(errors[0], "kdat: test.dat: #1 caf\xE9\\men\xFA.txt: name does not convert from ASCII");
    EXPECT_TRUE(tree({}, "ascii").empty());
}

TEST_F(NameEncoding, AnUnknownEncodingIsAUsageError) {
    const RunResult run = kdat({"test", "--name-encoding", "NO-SUCH-CODE-PAGE", "test.dat"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kdat: unknown name encoding NO-SUCH-CODE-PAGE\n");
}

}  // namespace
}  // namespace kdat_e2e
