// One rule for every option that takes a glob (-i, -x, --store): without a
// separator it matches a name in any folder, or a folder of that name with
// all inside it; with one, the whole name from the top; a separator first
// anchors it at the top. Each case is run through every such option of list,
// extract, create and update, on a tree whose names recur at several depths.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

using Names = std::set<std::string>;  // entry names, with '\'

const Names kAllNames = {
    "keys.ini",       "cfg\\keys.ini",          "cfg\\old\\keys.ini", "junk.bak",         "a\\b\\junk.bak",
    "scripts\\ai.lua", "data\\scripts\\boss.lua", "data\\scripts.txt",  ".git\\HEAD",       "mod\\.git\\config",
    "title.png",      "art\\title.png",
};

struct GlobRuleCase {
    std::string glob;
    Names matched;
};

const std::vector<GlobRuleCase> kCases = {
    {"*.bak", {"junk.bak", "a\\b\\junk.bak"}},
    {"keys.ini", {"keys.ini", "cfg\\keys.ini", "cfg\\old\\keys.ini"}},
    {".git", {".git\\HEAD", "mod\\.git\\config"}},
    {"scripts", {"scripts\\ai.lua", "data\\scripts\\boss.lua"}},
    {"/*.png", {"title.png"}},
    {"/keys.ini", {"keys.ini"}},
    {"cfg/*.ini", {"cfg\\keys.ini"}},
    {"**/old/*.INI", {"cfg\\old\\keys.ini"}},
    {"CFG\\OLD\\KEYS.ini", {"cfg\\old\\keys.ini"}},
    {"**/*.png", {"title.png", "art\\title.png"}},
};

Names allBut(const Names& left) {
    Names names;
    for (const std::string& name : kAllNames)
        if (!left.contains(name)) names.insert(name);
    return names;
}

std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Each file's bytes deflate well, so that only --store leaves one stored.
std::string contentOf(const std::string& name) { return std::string(400, 'k') + name; }

class KdatGlobRule : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        Files files;
        std::vector<Entry> entries;
        for (const std::string& name : kAllNames) {
            files[slashed(name)] = contentOf(name);
            entries.emplace_back(name, contentOf(name));
        }
        writeTree("src", files);
        writeArchive(entries);
    }

    RunResult kdatWith(std::vector<std::string> arguments, const std::string& option, const std::string& glob,
                       const std::vector<std::string>& operands) const {
        arguments.insert(arguments.end(), {option, glob});
        arguments.insert(arguments.end(), operands.begin(), operands.end());
        return kdat(arguments);
    }

    Names listed(const std::string& option, const std::string& glob) const {
        const RunResult run = kdatWith({"list", "--json"}, option, glob, {"test.dat"});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        const nlohmann::json listing = nlohmann::json::parse(run.out);
        Names names;
        for (const auto& entry : listing["entries"]) names.insert(entry["name"].get<std::string>());
        return names;
    }

    Names extracted(const std::string& option, const std::string& glob) const {
        fs::remove_all(pathOf("out"));
        const RunResult run = kdatWith({"extract", "-q", "-C", "out"}, option, glob, {"test.dat"});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        Names names;
        if (!fs::exists(pathOf("out"))) return names;
        for (const auto& [path, bytes] : filesBelow("out")) {
            std::string name = path;
            std::replace(name.begin(), name.end(), '/', '\\');
            EXPECT_EQ(bytes, contentOf(name));
            names.insert(name);
        }
        return names;
    }

    // The names of the archive written by `arguments`, and of those stored.
    std::pair<Names, Names> packed(const std::vector<std::string>& arguments, const std::string& option,
                                   const std::string& glob, const std::string& archive) const {
        const RunResult run = kdatWith(arguments, option, glob, {archive, "src"});
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_EQ(run.err, "");
        Names names, stored;
        for (const Record& record : recordsOf(fixture::readFile(pathOf(archive)))) {
            names.insert(record.nameField.c_str());
            if (record.packedSize == 0) stored.insert(record.nameField.c_str());
        }
        return {names, stored};
    }

    std::pair<Names, Names> created(const std::string& option, const std::string& glob) const {
        return packed({"create", "-q", "-f"}, option, glob, "out.dat");
    }

    // Update adds the whole tree to an archive that holds one other entry,
    // which is kept as it stands, stored.
    std::pair<Names, Names> updated(const std::string& option, const std::string& glob) const {
        writeArchive({Entry("base.txt", "b")}, {}, "game.dat");
        auto [names, stored] = packed({"update", "-q"}, option, glob, "game.dat");
        EXPECT_EQ(names.erase("base.txt"), 1u);
        EXPECT_EQ(stored.erase("base.txt"), 1u);
        return {names, stored};
    }
};

TEST_F(KdatGlobRule, ListAndExtractChooseByTheRule) {
    for (const GlobRuleCase& c : kCases) {
        SCOPED_TRACE(c.glob);
        EXPECT_EQ(listed("-i", c.glob), c.matched);
        EXPECT_EQ(listed("-x", c.glob), allBut(c.matched));
        EXPECT_EQ(extracted("--include", c.glob), c.matched);
        EXPECT_EQ(extracted("--exclude", c.glob), allBut(c.matched));
    }
}

TEST_F(KdatGlobRule, CreateAndUpdateLeaveOutAndStoreByTheRule) {
    for (const GlobRuleCase& c : kCases) {
        SCOPED_TRACE(c.glob);
        EXPECT_EQ(created("-x", c.glob), std::make_pair(allBut(c.matched), Names{}));
        EXPECT_EQ(created("--store", c.glob), std::make_pair(kAllNames, c.matched));
        EXPECT_EQ(updated("--exclude", c.glob), std::make_pair(allBut(c.matched), Names{}));
        EXPECT_EQ(updated("--store", c.glob), std::make_pair(kAllNames, c.matched));
    }
}

}  // namespace
}  // namespace kdat_e2e
