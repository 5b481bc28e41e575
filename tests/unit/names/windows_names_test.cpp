/*
 * Checks windowsNameProblem. It returns nullopt when Windows can create a name as written, and
 * otherwise the first problem as text. The table covers device names, whole or before the first
 * dot, in any case and as folders. It also covers characters Windows refuses, control bytes shown
 * in hex, and a dot or space at the end of a leaf or folder. Components are checked outermost
 * first, and the first problem found is the one reported.
 */
#include "names/windows_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(WindowsNames, TellsWhyWindowsCannotCreateAName) {
    const struct {
        std::string name;
        // nullopt means Windows can create the name; any other value is the expected message.
        std::optional<std::string> problem;
    } cases[] = {
        // Names Windows creates as they are.
        {"readme.txt", std::nullopt},
        {"models\\props\\crate.bin", std::nullopt},
        {"Gr\xC3\xB6\xC3\x9F" "e.ini", std::nullopt},
        {"console.txt", std::nullopt},
        {"CON2", std::nullopt},
        {"COM0", std::nullopt},
        {"LPT10", std::nullopt},
        {"my.con", std::nullopt},
        {"x.nul.txt", std::nullopt},
        {".hidden", std::nullopt},
        {" lead", std::nullopt},
        {"sounds\\", std::nullopt},
        {"a\x7F" "b", std::nullopt},
        // Devices, alone, before an extension, in any case, as a folder too.
        {"CON", "'CON' names a device"},
        {"con.txt", "'con' names a device"},
        {"NUL.tar.gz", "'NUL' names a device"},
        {"Aux", "'Aux' names a device"},
        {"prn.log", "'prn' names a device"},
        {"COM1", "'COM1' names a device"},
        {"lpt9.bin", "'lpt9' names a device"},
        {"data\\com5\\x.bin", "'com5' names a device"},
        {"data/nul/x.bin", "'nul' names a device"},
        // Characters Windows keeps out of names.
        {"what?.txt", "'?'"},
        {"a<b", "'<'"},
        {"a>b", "'>'"},
        {"notes:2.txt", "':'"},
        {"say \"hi\"", "'\"'"},
        {"a|b", "'|'"},
        {"*.txt", "'*'"},
        {"dir?\\x.txt", "'?'"},
        {"tab\there", "control character 0x09"},
        {"bell\x07", "control character 0x07"},
        {"x\x1F", "control character 0x1F"},
        // What Windows drops from a name's end.
        {"trail.", "ends in a dot"},
        {"trail ", "ends in a space"},
        {"CON ", "ends in a space"},
        {"dir.\\file", "a folder's name ends in a dot"},
        {"a/dir /file", "a folder's name ends in a space"},
        // The first problem, outermost first.
        {"nul\\what?.txt", "'nul' names a device"},
        {"con?.txt", "'?'"},
    };
    // Only COM1 to COM9 and LPT1 to LPT9 count as devices, so "COM0" and "LPT10" pass. 0x7F is not
    // among the control bytes refused. "CON " is reported for its trailing space, not as a device.
    for (const auto& c : cases) EXPECT_EQ(windowsNameProblem(c.name), c.problem) << c.name;
}

}  // namespace
