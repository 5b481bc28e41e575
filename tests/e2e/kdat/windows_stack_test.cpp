// kdat.exe's list --stack and extract --stack under wine: names clash as
// Windows compares them, and the winner's file is written with its bytes.
#include <nlohmann/json.hpp>

#include "tests/e2e/kdat/windows_kdat_fixture.h"

namespace kdat_e2e {
namespace {

// The base archive has models\hero.mdl and the mod has MODELS/HERO.MDL; as Windows compares names,
// without case and with either slash, these are one name, and the later archive, the mod, wins it.
TEST_F(WindowsKdat, ListsAndExtractsAStackOfTwoArchives) {
    writeArchive({Entry("readme.txt", "base\r\n"), Entry("models\\hero.mdl", "base hero")}, {}, "base.dat");
    writeArchive({Entry("MODELS/HERO.MDL", std::string(3000, 'm'), true), Entry("new.txt", "new")}, {}, "mods/mod.dat");

    const RunResult listed = windowsRun({"list", "--stack", "--json", "base.dat", "mods\\mod.dat"});
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.err, "");
    std::vector<std::string> rows;
    const nlohmann::json listing = nlohmann::json::parse(listed.out);
    for (const auto& entry : listing["entries"])
        rows.push_back(entry["name"].get<std::string>() + " from " + entry["layer"].get<std::string>());
    // The listing gives the winner's spelling, with a backslash, and the layer it came from;
    // readme.txt has no rival and stays with base.dat.
    EXPECT_EQ(rows, (std::vector<std::string>{"MODELS\\HERO.MDL from mods\\mod.dat", "new.txt from mods\\mod.dat",
                                              "readme.txt from base.dat"}));

    const RunResult extracted = windowsRun({"extract", "--stack", "-C", "out", "base.dat", "mods\\mod.dat"});
    EXPECT_EQ(extracted.status, 0) << describe(extracted);
    EXPECT_EQ(extracted.err, "");
    // Only the text from the last "stack:" on is checked; three are written because the clashing
    // name counts once.
    EXPECT_EQ(unixLines(extracted.out).substr(unixLines(extracted.out).rfind("stack:")),
              "stack: 3 written, 0 skipped, 0 failed\n");
    // The folder is made with the winner's spelling, MODELS, and holds the mod's 3000 bytes, not
    // base's.
    EXPECT_EQ(tree({}, "out"), (std::map<std::string, std::string>{{"MODELS", kFolder},
                                                                     {"MODELS/HERO.MDL", std::string(3000, 'm')},
                                                                     {"new.txt", "new"},
                                                                     {"readme.txt", "base\r\n"}}));
}

}  // namespace
}  // namespace kdat_e2e
