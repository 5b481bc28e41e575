// kdat create and update warn of the names they pack that Windows cannot
// create, and of UTF-8 names a Windows program would read in its ANSI code
// page; the archive is made all the same, and the run succeeds.
#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

const std::string kUtf8Name = "Gr\xc3\xb6\xc3\x9f" "e.ini";
const std::string kUtf8Warning =
    " with non-ASCII characters %s stored as UTF-8 bytes, while a Windows program reads names in its ANSI code page "
    "(see --name-encoding)";

std::string utf8Warning(const std::string& count, bool plural) {
    std::string text = kUtf8Warning;
    text.replace(text.find("%s"), 2, plural ? "are" : "is");
    return "kdat: warning: " + count + text + "\n";
}

std::string cannotCreate(const std::string& name, const std::string& problem) {
    return "kdat: warning: " + name + ": Windows cannot create this name (" + problem + ")\n";
}

const Files kTree = {{"CON.txt", "device"}, {kUtf8Name, "[size]"}, {"aux/x.txt", "in a device's folder"},
                     {"ok.txt", "fine"}, {"trail.", "dot"}, {"what?.txt", "question"}};

const std::string kNameWarnings = cannotCreate("CON.txt", "'CON' names a device") +
                                  cannotCreate("aux\\x.txt", "'aux' names a device") +
                                  cannotCreate("trail.", "ends in a dot") + cannotCreate("what?.txt", "'?'");

using KdatWindowsNames = KdatTest;

TEST_F(KdatWindowsNames, CreateWarnsOfEachNameAndStillMakesTheArchive) {
    writeTree("src", kTree);
    const RunResult run = kdat({"create", "out.dat", "src"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, kNameWarnings + utf8Warning("1 name", false));
    EXPECT_EQ(run.out, "out.dat: 6 entries, 47 bytes packed into " +
                           std::to_string(fs::file_size(pathOf("out.dat"))) + "\n");
    EXPECT_EQ(entryNamesOf(fixture::readFile(pathOf("out.dat"))),
              (std::vector<std::string>{"CON.txt", kUtf8Name, "aux\\x.txt", "ok.txt", "trail.", "what?.txt"}));
}

// With --name-encoding the names are in the code page asked for: only the
// names Windows cannot create are told, and -q hides no warning.
TEST_F(KdatWindowsNames, NoUtf8WarningWhenTheNamesAreConverted) {
    writeTree("src", kTree);
    const RunResult run = kdat({"create", "-q", "--name-encoding", "CP1252", "out.dat", "src"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, kNameWarnings);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(entryNamesOf(fixture::readFile(pathOf("out.dat")))[1], "Gr\xf6\xdf" "e.ini");
}

// update warns of the names it adds, never of an entry it replaces, which
// keeps the name the archive held.
TEST_F(KdatWindowsNames, UpdateWarnsOfTheNamesItAdds) {
    writeTree("src", {{"CON.txt", "old"}, {"ok.txt", "fine"}});
    ASSERT_EQ(kdat({"create", "game.dat", "src"}).status, 0);
    writeTree("src", {{"CON.txt", "new"}, {"what?.txt", "question"}, {kUtf8Name, "x"}, {"\xc3\xa9t\xc3\xa9.txt", "y"}});
    const RunResult run = kdat({"update", "game.dat", "src"});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.err, cannotCreate("what?.txt", "'?'") + utf8Warning("2 names", true));
    EXPECT_EQ(run.out, "M CON.txt\nA " + kUtf8Name + "\nA what?.txt\nA \xc3\xa9t\xc3\xa9.txt\n"
                       "game.dat: 1 kept, 1 replaced, 3 added, 0 deleted\n");
    EXPECT_EQ(entryNamesOf(fixture::readFile(pathOf("game.dat"))).size(), 5u);

    // Nothing added, nothing told.
    const RunResult again = kdat({"update", "game.dat", "src"});
    EXPECT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(again.err, "");
}

}  // namespace
}  // namespace kdat_e2e
