// Names that try to take over the user's terminal: escape sequences that clear
// the screen, set the window title or colour the session, a bell, and a
// carriage return that would let a line forge the program's own. Every line
// that shows such a name shows '?' in place of each control byte, while the
// files and folders are still made under the name's own bytes.
#include "tests/e2e/kdat-extract/e2e_fixture.h"

namespace e2e {
namespace {

const std::string kClearScreen = "\x1b[2J\x1b[H";
const std::string kWindowTitle = "\x1b]0;owned\x07";
const std::string kRed = "\x1b[31m";

// True when `text` holds no control byte but the line end.
bool onlyPrintable(const std::string& text) {
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return false;
    }
    return true;
}

using HostileNames = ExtractorTest;

TEST_F(HostileNames, ShowQuestionMarksInRowsProgressAndErrorLinesAndLeaveTheTerminalAsItWas) {
    std::vector<fixture::Entry> entries = {
        {"note" + kClearScreen + ".txt", "first"},
        {"red" + kRed + "\\ring\x07.wav", "second", true},
        {"title" + kWindowTitle + "\rERROR : forged.bin", "third", true},
    };
    entries[2].payload = "no zlib stream";
    TerminalSession session({writeArchive(entries)}, inFolder());

    const std::string note = "note?[2J?[H.txt";
    const std::string ring = "red?[31m\\ring?.wav";
    const std::string forged = "title?]0;owned??ERROR : forged.bin";
    const std::string opening = kBanner + loadingLine("test.dat") + "1 " + note + " 5 bytes \n" + "2 " + ring +
                                " 6 bytes \n" + "3 " + forged + " 5 bytes \n";
    const std::string opened = session.take(opening.size());
    EXPECT_EQ(opened, opening);

    ASSERT_TRUE(session.type(" "));
    const std::string lines = "Writing File #0 " + note + " ...\n" + "Made the directory " + root() +
                              "/red?[31m \n" + "Writing Compressed File #1 " + ring + " ...\n" +
                              "Writing Compressed File #2 " + forged + " ...\n" +
                              "ERROR : Bad Compressed Data for File " + forged + "\n";
    const std::string extracted = session.takeRest();
    EXPECT_EQ(extracted, lines);
    EXPECT_TRUE(onlyPrintable(opened + extracted));

    const Ending ending = session.finish();
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.status, 0);
    const struct termios before = session.initialSettings();
    const struct termios after = session.terminalSettings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);

    const std::map<std::string, std::string> expected = {
        {"note" + kClearScreen + ".txt", "first"},
        {"red" + kRed, "<folder>"},
        {"red" + kRed + "/ring\x07.wav", "second"},
        {"title" + kWindowTitle + "\rERROR : forged.bin", ""},
    };
    EXPECT_EQ(tree(), expected);
}

TEST_F(HostileNames, AnUnopenableOrUnsafeNameShowsQuestionMarksInItsErrorLine) {
    const std::string bell = "bell\x07";
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"..\\" + kRed + "escape.txt", "ERROR : Unsafe File Name ..\\?[31mescape.txt\n"},
             {bell + "\\", "ERROR : Unable to Open Specified File bell?\\\n"}}) {
        const std::vector<fixture::Entry> entries = {{name, "x"}};
        TerminalSession session({writeArchive(entries)}, inFolder());
        const std::string opening = kBanner + loadingLine("test.dat");
        ASSERT_EQ(session.take(opening.size()), opening);
        ASSERT_TRUE(session.type(" "));
        const std::string rest = session.takeRest();
        EXPECT_TRUE(rest.ends_with(message)) << rest;
        EXPECT_TRUE(onlyPrintable(rest)) << rest;
    }
}

}  // namespace
}  // namespace e2e
