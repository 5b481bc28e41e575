// What `kdat update` makes of each entry and file: kept, replaced, added or
// deleted, or why the archive cannot be updated. Only the outcome is
// looked at, not which thread decided it or when.
#include "comparison/archive_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/open_archive.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/noise.h"
#include "tests/support/test_files.h"
#include "tests/support/zlib_streams.h"

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;  // path below the tree, and content

fixture::Entry pastTheEnd(const std::string& name, const std::string& content) {
    fixture::Entry entry(name, content);
    entry.offset = 0xFFFFFF00u;
    return entry;
}

// An entry of `content`'s size whose payload is no zlib stream.
fixture::Entry corrupt(const std::string& name, const std::string& content) {
    fixture::Entry entry(name, content, true);
    entry.payload = "no zlib stream here";
    return entry;
}

// A sound stream that inflates to more than the entry's size, first bytes
// `content` and all.
fixture::Entry longStream(const std::string& name, const std::string& content, const std::string& more) {
    fixture::Entry entry(name, content + more, true);
    entry.size = static_cast<std::uint32_t>(content.size());
    return entry;
}

// Every byte inflates as it should; only the check value at the end is wrong.
fixture::Entry wrongCheckValue(const std::string& name, const std::string& content) {
    fixture::Entry entry(name, content, true);
    std::string stream = fixture::compressZlib(content);
    stream.back() = static_cast<char>(stream.back() ^ 1);
    entry.payload = stream;
    return entry;
}

// The folders given are in the scope whether or not --delete is.
UpdateScope deletingBelow(std::vector<std::string> folderPrefixes) {
    return {true, std::move(folderPrefixes)};
}

struct FateCase {
    const char* label;
    std::vector<fixture::Entry> entries;
    Files files;
    UpdateScope scope;
    std::vector<std::string> fates;     // per entry: "kept", "deleted", or "replaced by <the file's entry name>"
    std::vector<std::string> added;     // entry names of the files no entry holds
    std::vector<std::string> refusals;  // the archive being game.dat; when there are any, nothing else counts
};

class UpdateFates : public ::testing::Test {
protected:
    // The choice for an archive of `entries` and a tree of `files`, with the
    // refusals `kdat update` tells. The fate of each entry is asked for
    // first, as the writer of the new archive asks for it: it must be the
    // fate the whole choice gives.
    UpdateChoice decide(const std::vector<fixture::Entry>& entries, const Files& files, const UpdateScope& scope) {
        fs::remove_all(scratch_.path() / "tree");
        fs::create_directories(scratch_.path() / "tree");
        for (const auto& [path, content] : files) {
            const fs::path at = scratch_.path() / "tree" / path;
            fs::create_directories(at.parent_path());
            fixture::writeFile(at.string(), content);
        }
        plan_ = planArchive({scratch_.pathOf("tree")}, std::nullopt, NameRules{}, LeftOut{});
        EXPECT_EQ(plan_.refusals, std::vector<std::string>{});
        const std::string archivePath = scratch_.pathOf("game.dat");
        fixture::writeFile(archivePath, fixture::buildArchive(entries));
        LoadedArchive archive;
        EXPECT_EQ(openArchive(archive, archivePath.c_str()), ArchiveOpening::opened);
        UpdateChoice choice;
        {
            UpdateComparing comparing(archive, "game.dat", plan_, scope, 2);
            // Refusals told before any content is compared end the update
            // there, as `kdat update` ends it.
            if (!comparing.earlyRefusals().empty()) {
                choice.refusals = comparing.earlyRefusals();
            } else {
                std::vector<UpdateComparing::Fate> asked;
                for (std::size_t i = 0; i < entries.size(); ++i) asked.push_back(comparing.awaitFate(i));
                choice = comparing.finish();
                for (std::size_t i = 0; choice.refusals.empty() && i < asked.size(); ++i) {
                    EXPECT_EQ(asked[i].fate, choice.fates[i]) << "entry #" << i + 1;
                    if (asked[i].fate == EntryFate::replaced) {
                        EXPECT_EQ(asked[i].replacement, choice.replacement[i]) << "entry #" << i + 1;
                    }
                }
            }
        }
        releaseArchive(archive);
        return choice;
    }

    std::vector<std::string> fatesOf(const UpdateChoice& choice) const {
        std::vector<std::string> fates;
        for (std::size_t i = 0; i < choice.fates.size(); ++i) {
            switch (choice.fates[i]) {
            case EntryFate::kept: fates.push_back("kept"); break;
            case EntryFate::deleted: fates.push_back("deleted"); break;
            case EntryFate::replaced:
                fates.push_back(choice.replacement[i] < plan_.files.size()
                                    ? "replaced by " + plan_.files[choice.replacement[i]].name
                                    : "replaced by no file");
                break;
            }
        }
        return fates;
    }

    std::vector<std::string> addedOf(const UpdateChoice& choice) const {
        std::vector<std::string> names;
        for (const std::size_t file : choice.added) names.push_back(plan_.files.at(file).name);
        return names;
    }

    fixture::ScratchFolder scratch_{"archive-update"};
    CreatePlan plan_;
};

TEST_F(UpdateFates, EachEntryAndFileComesToItsFate) {
    const std::string big = fixture::noise(5 << 20, 7);  // read in chunks, not whole
    std::string bigChangedAtTheEnd = big;
    bigChangedAtTheEnd.back() = static_cast<char>(bigChangedAtTheEnd.back() ^ 1);
    const std::vector<FateCase> cases = {
        {"same bytes", {fixture::Entry("a.txt", "alpha")}, {{"a.txt", "alpha"}}, {}, {"kept"}, {}, {}},
        {"same bytes, deflated in the archive", {fixture::Entry("a.txt", "alpha alpha alpha", true)},
         {{"a.txt", "alpha alpha alpha"}}, {}, {"kept"}, {}, {}},
        {"other bytes of the same size", {fixture::Entry("a.txt", "alpha")}, {{"a.txt", "alphA"}}, {},
         {"replaced by a.txt"}, {}, {}},
        {"another size", {fixture::Entry("a.txt", "alpha")}, {{"a.txt", "alpha!"}}, {}, {"replaced by a.txt"}, {}, {}},
        {"a large entry, the same", {fixture::Entry("big.bin", big)}, {{"big.bin", big}}, {}, {"kept"}, {}, {}},
        {"a large entry, its last byte changed", {fixture::Entry("big.bin", big)}, {{"big.bin", bigChangedAtTheEnd}},
         {}, {"replaced by big.bin"}, {}, {}},
        // An entry that cannot be read is as good as different: the file replaces it.
        {"a corrupt stream", {corrupt("a.txt", "alpha")}, {{"a.txt", "alpha"}}, {}, {"replaced by a.txt"}, {}, {}},
        {"a stream longer than the size", {longStream("a.txt", "alpha", " and more")}, {{"a.txt", "alpha"}}, {},
         {"replaced by a.txt"}, {}, {}},
        {"a wrong check value", {wrongCheckValue("a.txt", "alpha")}, {{"a.txt", "alpha"}}, {}, {"replaced by a.txt"},
         {}, {}},
        {"a large entry with a wrong check value", {wrongCheckValue("big.bin", big)}, {{"big.bin", big}}, {},
         {"replaced by big.bin"}, {}, {}},
        {"a payload past the end", {pastTheEnd("a.txt", "alpha")}, {{"a.txt", "alpha"}}, {}, {"replaced by a.txt"},
         {}, {}},
        // Names pair as Windows compares them: case aside, either separator.
        {"names that differ in case and separator", {fixture::Entry("SUB/A.TXT", "alpha"), fixture::Entry("b", "1")},
         {{"sub/a.txt", "alpha"}, {"B", "2"}}, {}, {"kept", "replaced by B"}, {}, {}},
        {"files with no entry", {fixture::Entry("b.txt", "b")}, {{"b.txt", "b"}, {"c.txt", "c"}, {"a.txt", "a"}}, {},
         {"kept"}, {"a.txt", "c.txt"}, {}},
        {"an entry with no file, not deleting", {fixture::Entry("a.txt", "a"), fixture::Entry("gone.txt", "g")},
         {{"a.txt", "a"}}, {false, {""}}, {"kept", "kept"}, {}, {}},
        {"an entry with no file, deleting", {fixture::Entry("a.txt", "a"), fixture::Entry("gone.txt", "g")},
         {{"a.txt", "a"}}, deletingBelow({""}), {"kept", "deleted"}, {}, {}},
        {"deleting below a folder only",
         {fixture::Entry("MAPS/old.map", "o"), fixture::Entry("maps.txt", "t"), fixture::Entry("other\\x", "x")},
         {{"maps/new.map", "n"}}, deletingBelow({"maps\\"}), {"deleted", "kept", "kept"}, {"maps\\new.map"}, {}},
        {"a payload past the end, deleting", {pastTheEnd("gone.txt", "g"), fixture::Entry("a.txt", "a")},
         {{"a.txt", "a"}}, deletingBelow({""}), {"deleted", "kept"}, {}, {}},
        {"a payload past the end, kept",
         {pastTheEnd("old.txt", "old"), fixture::Entry("a.txt", "a"), fixture::Entry("b.txt", "b")},
         {{"a.txt", "a"}, {"b.txt", "new b"}}, {}, {}, {},
         {"game.dat: #1 old.txt: payload reaches past the end of the file, so it cannot be kept"}},
        {"two entries under the name of a file", {fixture::Entry("a.txt", "1"), fixture::Entry("A.TXT", "2")},
         {{"a.txt", "new"}}, {}, {}, {}, {"game.dat: entries #1 and #2 are all named a.txt; which to update is not clear"}},
        {"two entries under a name no file has", {fixture::Entry("a.txt", "1"), fixture::Entry("A.TXT", "2")},
         {{"b.txt", "new"}}, {}, {"kept", "kept"}, {"b.txt"}, {}},
    };
    for (const FateCase& c : cases) {
        SCOPED_TRACE(c.label);
        const UpdateChoice choice = decide(c.entries, c.files, c.scope);
        EXPECT_EQ(choice.refusals, c.refusals);
        if (!c.refusals.empty()) continue;
        EXPECT_EQ(fatesOf(choice), c.fates);
        EXPECT_EQ(addedOf(choice), c.added);
    }
}

// A file that goes between the plan and the comparing cannot replace its
// entry: the update is refused, naming the file.
TEST_F(UpdateFates, AFileThatCannotBeReadIsRefused) {
    const std::string file = scratch_.pathOf("tree/a.txt");
    fs::create_directories(scratch_.path() / "tree");
    fixture::writeFile(file, "alpha");
    const CreatePlan plan = planArchive({scratch_.pathOf("tree")}, std::nullopt, NameRules{}, LeftOut{});
    ASSERT_EQ(plan.files.size(), 1u);
    fs::remove(file);
    const std::string archivePath = scratch_.pathOf("game.dat");
    fixture::writeFile(archivePath, fixture::buildArchive({fixture::Entry("a.txt", "alpha")}));
    LoadedArchive archive;
    ASSERT_EQ(openArchive(archive, archivePath.c_str()), ArchiveOpening::opened);
    {
        UpdateComparing comparing(archive, "game.dat", plan, {}, 2);
        const UpdateChoice& choice = comparing.finish();
        ASSERT_EQ(choice.refusals.size(), 1u);
        EXPECT_EQ(choice.refusals[0].rfind(plan.files[0].shownPath + ": cannot read: ", 0), 0u) << choice.refusals[0];
    }
    releaseArchive(archive);
}

}  // namespace
