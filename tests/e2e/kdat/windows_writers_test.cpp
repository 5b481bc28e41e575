// kdat.exe writing archives under wine: one run at a time, through Windows'
// own lock, and the temporary files of killed runs removed by the next run
// and never packed.
#include <future>

#include "tests/e2e/kdat/windows_kdat_fixture.h"
#include "tests/support/noise.h"

namespace kdat_e2e {
namespace {

class WindowsWriters : public WindowsKdat {
protected:
    // Lists names ending in .part in the folder itself, not in its subfolders, sorted so that
    // comparisons don't depend on directory order.
    std::vector<std::string> temporariesIn(const std::string& relative = "") const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(pathOf(relative))) {
            const std::string name = item.path().filename().string();
            if (name.ends_with(".part")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WindowsWriters, TemporaryFilesOfKilledRunsAreRemovedAndNeverPacked) {
    // A file named like one of kdat's temporaries lies inside the source tree; create warns about
    // it and leaves it out, so the archive holds keys.ini only.
    writeTree("work", {{"keys.ini", "keys"}, {"maps/.level.map.kdat-0123456789abcdef.part", "half"}});
    const RunResult made = windowsRun({"create", "mod.dat", "work"});
    EXPECT_EQ(made.status, 0) << describe(made);
    EXPECT_EQ(made.err, "kdat: warning: work\\maps\\.level.map.kdat-0123456789abcdef.part: a temporary file of "
                        "kdat's, not packed\r\n");
    EXPECT_EQ(entryNamesOf(fixture::readFile(pathOf("mod.dat"))), std::vector<std::string>{"keys.ini"});

    // Two leftovers beside the archive, of 1000 and 500 bytes: update removes both and reports
    // their total of 1500 bytes as 1.5K.
    writeBytes(std::string(1000, 'k'), ".mod.dat.kdat-00000000000000bb.part");
    writeBytes(std::string(500, 'k'), ".kdat-00000000000000cc.part");
    writeBytes("new keys", "work/keys.ini");
    const RunResult updated = windowsRun({"update", "mod.dat", "work"});
    EXPECT_EQ(updated.status, 0) << describe(updated);
    // The warning comes again because the .part file is still in work/maps.
    EXPECT_EQ(updated.err, "kdat: mod.dat: removed 2 temporary files of killed runs, 1.5K\r\n"
                           "kdat: warning: work\\maps\\.level.map.kdat-0123456789abcdef.part: a temporary file of "
                           "kdat's, not packed\r\n");
    // Neither the leftovers nor update's own temporary file remains beside the archive.
    EXPECT_EQ(temporariesIn(), std::vector<std::string>{});

    // A leftover in the folder extract writes into; extract removes it and reports its four bytes,
    // "half", as 4.
    writeBytes("half", "work/.keys.ini.kdat-00000000000000dd.part");
    const RunResult extracted = windowsRun({"extract", "-C", "work", "mod.dat"});
    EXPECT_EQ(extracted.status, 0) << describe(extracted);
    EXPECT_EQ(extracted.err, "kdat: work: removed 1 temporary file of killed runs, 4\r\n");
    EXPECT_EQ(temporariesIn("work"), std::vector<std::string>{});
}

// Two updates started together, each with a change of its own, waiting for
// each other: both write, and neither change is lost; without --wait, one
// may be refused, in one line, and what was written stays written.
TEST_F(WindowsWriters, TwoUpdatesAtOnceLoseNoChange) {
    // Eight files of 512 << 10 = 524288 bytes, four under a and four under b, each from its own
    // seed.
    Files files;
    for (unsigned i = 0; i < 4; ++i) {
        files["a/" + std::to_string(i) + ".bin"] = fixture::noise(512 << 10, i);
        files["b/" + std::to_string(i) + ".bin"] = fixture::noise(512 << 10, 10 + i);
    }
    writeTree("work", files);
    ASSERT_EQ(windowsRun({"create", "-q", "mod.dat", "work"}).status, 0);
    // The first pass runs with --wait, where both updates must succeed; the second without, where
    // one may be refused.
    for (const bool wait : {true, false}) {
        const std::string mark = wait ? "waited" : "refused";
        // Each pass writes its own mark, so a value left by the first pass cannot pass for the
        // second pass's change.
        writeBytes(mark + " a", "work/a/1.bin");
        writeBytes(mark + " b", "work/b/1.bin");
        const auto update = [&](const std::string& folder) {
            std::vector<std::string> arguments = {"update", "-q", "mod.dat", "-C", "work", folder};
            // --wait goes right after "update", ahead of the other arguments.
            if (wait) arguments.insert(arguments.begin() + 1, "--wait");
            // Each run has its own thread, and the arguments are copied into it because the vector
            // is local to this call.
            return std::async(std::launch::async, [this, arguments] { return windowsRun(arguments); });
        };
        auto first = update("a");
        auto second = update("b");
        // Both futures are waited on before any check, so the archive is read only after both runs
        // have ended.
        const std::pair<RunResult, std::string> runs[] = {{first.get(), "a"}, {second.get(), "b"}};
        for (const auto& [run, folder] : runs) {
            const std::string entry = kdat({"cat", "mod.dat", folder + "/1.bin"}).out;
            // An update that ended with 0 must have left its own change in the archive; a failure
            // is allowed only without --wait, and only with the one-line refusal.
            if (run.status == 0) {
                EXPECT_EQ(entry, mark + " " + folder) << "a change reported done is lost";
            } else {
                EXPECT_FALSE(wait) << describe(run);
                EXPECT_EQ(run.err, "kdat: mod.dat: another kdat is writing it; nothing written\r\n") << describe(run);
            }
        }
        // Whatever each run did, the archive still tests clean and no .part file is left beside
        // it.
        EXPECT_EQ(kdat({"test", "-q", "mod.dat"}).status, 0);
        EXPECT_EQ(temporariesIn(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kdat_e2e
