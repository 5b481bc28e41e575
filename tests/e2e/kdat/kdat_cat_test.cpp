// kdat cat: one entry's bytes on standard output, chosen by name or number.
#include "tests/e2e/kdat/kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

class CatCommand : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        writeArchive(entries_);
    }
    // Every name here that a wildcard would match stands after the one a
    // literal match finds, so that "the last match" would give it away.
    const std::vector<Entry> entries_ = {
        Entry("Data\\Read Me.txt", "read me"),
        Entry("bin\\blob.bin", fixture::noise(2 << 20, 5), true),
        Entry("a*b.txt", "star"),
        Entry("axxb.txt", "not star"),
        Entry("q?.txt", "question"),
        Entry("qz.txt", "not question"),
        Entry("[x].txt", "bracket"),
        Entry("x.txt", "not bracket"),
        Entry("dup.txt", "first dup"),
        Entry("sub\\DUP.TXT", "other folder"),
        Entry("DUP.TXT", "last dup", true),
    };
};

TEST_F(CatCommand, WritesTheEntryNamedOrNumbered) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Data\\Read Me.txt", "read me"},
        {"data/read me.TXT", "read me"},  // case and separator as Windows takes them
        {"#1", "read me"},
        {"#2", entries_[1].content},  // binary, compressed, larger than any pipe
        {"bin/blob.bin", entries_[1].content},
        {"a*b.txt", "star"},  // wildcards are plain characters here
        {"q?.txt", "question"},
        {"[x].txt", "bracket"},
        {"dup.txt", "last dup"},  // of several matches, the last
        {"#9", "first dup"},
        {"sub/dup.txt", "other folder"},
    };
    for (const auto& [entry, content] : cases) {
        SCOPED_TRACE(entry);
        const RunResult run = kdat({"cat", "test.dat", entry});
        EXPECT_EQ(run.status, 0) << describe(run).substr(0, 2000);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out == content) << run.out.size() << " bytes of " << content.size();
    }
}

TEST_F(CatCommand, NoMatchIsAFailure) {
    for (const std::string entry : {"missing.txt", "Data", "Data\\", "*.txt", "#0", "#12", "#-1", "#x"}) {
        SCOPED_TRACE(entry);
        const RunResult run = kdat({"cat", "test.dat", entry});
        EXPECT_EQ(run.status, 1) << describe(run);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kdat: test.dat: no entry " + entry + "\n");
    }
}

}  // namespace
}  // namespace kdat_e2e
