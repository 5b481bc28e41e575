// What the tests of kdat-extract.exe under wine share: the program, run
// through a pseudo-terminal with its output through a pipe, and the scratch
// folder's paths as Windows sees them.
//
// wine passes a key to the program only when it arrives in one write, and
// Escape only as two Escapes in one write.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/kdat-extract/e2e_fixture.h"

namespace e2e {

inline constexpr char kWineEscape[] = "\x1b\x1b";
inline constexpr char kWine[] = "/usr/bin/wine";

inline std::string windowsProgram() {
    const char* path = std::getenv("KDAT_WINDOWS_EXE");
    return path ? path : "";
}

// The folder that holds wine's drive letters.
inline std::filesystem::path driveLetters() {
    const char* prefix = std::getenv("WINEPREFIX");
    const std::filesystem::path home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
    return (prefix ? std::filesystem::path(prefix) : home / ".wine") / "dosdevices";
}

inline std::string backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

class WindowsProgram : public ExtractorTest {
protected:
    void SetUp() override {
        ExtractorTest::SetUp();
        ASSERT_FALSE(windowsProgram().empty()) << "KDAT_WINDOWS_EXE names no program";
    }

    // wine's drive Z: is the host's root folder.
    std::string windowsRoot() const { return "Z:" + backslashed(root()); }
    std::string windowsPath(const std::string& name) const { return windowsRoot() + "\\" + name; }
    std::string windowsMadeLine(const std::string& folder) const {
        return "Made the directory " + windowsRoot() + "\\" + folder + " \n";
    }

    std::unique_ptr<TerminalSession> run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), windowsProgram());
        SessionOptions options = inFolder();
        options.binary = kWine;
        options.outputThroughPipe = true;
        options.patience = std::chrono::seconds(30);  // wine takes seconds to start
        options.environment = {"WINEDEBUG=-all"};
        if (const char* prefix = std::getenv("WINEPREFIX")) options.environment.push_back(std::string("WINEPREFIX=") + prefix);
        return std::make_unique<TerminalSession>(arguments, options);
    }

    // Starts on the archive at `path` (as given) and reads up to the first page.
    std::unique_ptr<TerminalSession> start(const std::string& path, const std::vector<fixture::Entry>& entries) {
        auto session = run({path});
        const std::string opening = kBanner + loadingLine(path) + page(entries, 0);
        EXPECT_EQ(session->take(opening.size()), opening);
        return session;
    }

    static void expectAfterKey(TerminalSession& session, const std::string& key, const std::string& text) {
        ASSERT_TRUE(session.type(key));
        EXPECT_EQ(session.take(text.size()), text);
    }
};

}  // namespace e2e
