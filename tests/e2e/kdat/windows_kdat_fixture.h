// What the tests of kdat.exe under wine share: the program, wine's services
// started before the first test, and runs in the scratch folder with paths
// as Windows sees them.
#pragma once

#include <cstdlib>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {

inline constexpr char kWine[] = "/usr/bin/wine";

inline std::string windowsKdat() {
    const char* path = std::getenv("KDAT_WINDOWS_KDAT_EXE");
    return path ? path : "";
}

// A program started by a fresh wine server starts wine's services, and they
// hold that program's standard output and error open for as long as the
// server lives: reading them to their end would wait for ever. So the
// server is kept running (for a few seconds after the last program, unless
// one runs already, as .ci/windows keeps one), and a program whose streams
// lead nowhere starts the services before any test runs.
class WineServices : public ::testing::Environment {
public:
    void SetUp() override {
        const RunResult started = fixture::runProgram(
            "/bin/sh", {"-c", "wineserver -p15 </dev/null >/dev/null 2>&1; "
                              "WINEDEBUG=-all wine cmd /c exit </dev/null >/dev/null 2>&1"});
        ASSERT_TRUE(started.exited && started.status == 0) << describe(started);
    }
};

// Once for the whole test program, whichever of its files include this.
inline const ::testing::Environment* const wineServices = ::testing::AddGlobalTestEnvironment(new WineServices);

// "\r\n" line ends made "\n", for comparing text with what the POSIX kdat writes.
inline std::string unixLines(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

class WindowsKdat : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        ASSERT_FALSE(windowsKdat().empty()) << "KDAT_WINDOWS_KDAT_EXE names no program";
    }

    // kdat.exe in the scratch folder (or `subfolder` of it). wine takes the
    // ANSI code page from the locale, and reads the host's names as UTF-8
    // only in a UTF-8 one: C.UTF-8 gives code page 1252 and names as they
    // are here, wherever the tests run.
    RunResult windowsRun(std::vector<std::string> arguments, const std::string& subfolder = "") const {
        arguments.insert(arguments.begin(), windowsKdat());
        return fixture::runProgram(kWine, arguments,
                                   {.workFolder = pathOf(subfolder), .environment = {"WINEDEBUG=-all", "LC_ALL=C.UTF-8"}});
    }

    // The scratch folder's path as Windows sees it.
    std::string windowsPath(const std::string& relative = "") const {
        std::string path = "Z:" + folder_.string() + (relative.empty() ? "" : "/" + relative);
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }
};

}  // namespace kdat_e2e
