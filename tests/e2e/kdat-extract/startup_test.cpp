// Start-up as a user meets it: the banner, the choice of the archive, loading
// and its failures, each run in a pseudo-terminal on the real binary.
#include <sys/stat.h>

#include <fstream>

#include "tests/e2e/kdat-extract/e2e_fixture.h"

namespace e2e {
namespace {

using StartUp = ExtractorTest;

// Escape at the first page must end the run with no further output: takeRest being empty means no
// closing line or page is printed on the way out.
TEST_F(StartUp, BannerLoadingAndFirstPageThenEscapeEndsWithStatusZero) {
    const auto entries = numberedEntries(3);
    TerminalSession session({writeArchive(entries)}, inFolder());
    const std::string expected = kBanner + loadingLine("test.dat") + page(entries, 0);
    EXPECT_EQ(session.take(expected.size()), expected);
    ASSERT_TRUE(session.type(kEscape));
    EXPECT_EQ(session.takeRest(), "");
    const Ending ending = session.finish();
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.status, 0);
}

// Only the first argument is used. The missing file after it raises no error, and the --help after
// it prints no usage text.
TEST_F(StartUp, ArgumentsAfterTheFirstAreIgnored) {
    const auto entries = numberedEntries(2);
    TerminalSession session({writeArchive(entries), "missing.dat", "--help"}, inFolder());
    const std::string expected = kBanner + loadingLine("test.dat") + page(entries, 0);
    EXPECT_EQ(session.take(expected.size()), expected);
    ASSERT_TRUE(session.type(kEscape));
    EXPECT_EQ(session.takeRest(), "");
}

TEST_F(StartUp, HelpAndVersionPrintInsteadOfARun) {
    // Each case starts the binary with the option first and test.dat after it. Because takeRest
    // reads until the program ends, the option's text must be the whole output, with no banner or
    // loading line before it.
    const struct {
        std::string option;
        std::string expected;
    } cases[] = {
        {"--version", std::string("kdat-extract ") + PROJECT_VERSION_TEXT + "\n"},
        {"--help",
         "Usage: kdat-extract [ARCHIVE]\n"
         "Lists the entries of a Korvelin DAT archive page by page and extracts them\n"
         "into folders beside the archive. Without ARCHIVE, it asks for one.\n\n"
         "Keys:\n"
         "  Down arrow or P   next page\n"
         "  Up arrow or H     previous page\n"
         "  Enter             ask for a file number and extract that entry\n"
         "  Space             extract every entry\n"
         "  Escape            end the run\n"
         "  any other key     print the page again\n\n"
         "Options (only as the first argument, when no file has that name):\n"
         "  --help            print this text and end\n"
         "  --version         print the version and end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Further arguments change nothing, as after an archive.
        TerminalSession session({c.option, "test.dat"}, inFolder());
        EXPECT_EQ(session.takeRest(), c.expected);
        const Ending ending = session.finish();
        EXPECT_TRUE(ending.exited);
        EXPECT_EQ(ending.status, 0);
    }
}

// Options are matched byte for byte. A different case, a value suffix, a short form or extra
// letters all fall through to being a file name. No such file exists in the folder, so each one is
// shown in the loading line and then fails to open.
TEST_F(StartUp, OnlyTheExactOptionsAreOptions) {
    for (const std::string argument : {"--HELP", "--help=1", "-h", "--versions"}) {
        SCOPED_TRACE(argument);
        TerminalSession session({argument}, inFolder());
        EXPECT_EQ(session.takeRest(),
                  kBanner + loadingLine(argument) + "ERROR : Unable to Open Specified File " + argument + "\n");
    }
}

// writeArchive is given the option's spelling as the archive's name. Because a file of that name
// exists, it is loaded rather than taken as an option, as the help text's "when no file has that
// name" says.
TEST_F(StartUp, AnArchiveNamedLikeAnOptionIsLoaded) {
    for (const std::string name : {"--help", "--version"}) {
        SCOPED_TRACE(name);
        const auto entries = numberedEntries(2);
        TerminalSession session({writeArchive(entries, {}, name)}, inFolder());
        const std::string expected = kBanner + loadingLine(name) + page(entries, 0);
        EXPECT_EQ(session.take(expected.size()), expected);
        typeAndExpectTheEnd(session, kEscape, "");
    }
}

// name labels the generated test and its printout. argument is the run's only argument. message is
// the whole error line expected after the loading line.
struct LoadFailure {
    const char* name;
    std::string argument;
    std::string message;
};

// googletest calls this to print a parameter, so a failing case is reported by its label rather
// than by its fields.
void PrintTo(const LoadFailure& failure, std::ostream* out) {
    *out << failure.name;
}

// Combines the ExtractorTest folder helpers with one LoadFailure parameter per generated test.
class LoadFailures : public ExtractorTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailures, PrintLoadingThenTheErrorAndEndWithStatusZero) {
    // The fixtures these cases name.
    fixture::writeFile(pathOf("lower.dat"), fixture::buildArchive(numberedEntries(2), {.magic = "kdat"}));
    // Ten bytes in all, fewer than the 16-byte header that the other archives start with.
    fixture::writeFile(pathOf("short.dat"), std::string("KDAT\x10\0\0\0\0\0", 10));
    fixture::writeFile(pathOf("text.dat"), "This is not an archive, just some text.\n");
    // A whole three-entry archive cut to 16 + 30 + 200 = 246 bytes. The header survives, so the
    // file is taken for a DAT archive, but its directory is not complete.
    fixture::writeFile(pathOf("cut.dat"), fixture::buildArchive(numberedEntries(3)).substr(0, 16 + 30 + 200));
    // The directory offset points near the top of the 32-bit range, far past the file's end.
    // Loading must report the file as incomplete rather than read beyond it.
    fixture::writeFile(pathOf("far.dat"), fixture::buildArchive(numberedEntries(1), {.directoryOffset = 0xFFFFFF00u}));
    // A folder with a .dat name exists, but opening it as an archive fails like a missing file.
    std::filesystem::create_directory(pathOf("folder.dat"));

    // Every instance writes all the fixtures above and then uses only the one its argument names.
    const LoadFailure& failure = GetParam();
    TerminalSession session({failure.argument}, inFolder());
    EXPECT_EQ(session.takeRest(), kBanner + loadingLine(failure.argument) + failure.message);
    const Ending ending = session.finish();
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.status, 0);
}

// 300 + 1 + 300 + 4 = 605 characters under a folder that does not exist. The error line must still
// echo the name in full.
const std::string kLongPath = std::string(300, 'd') + "/" + std::string(300, 'f') + ".dat";

// The lambda names each generated test by its label, for example
// EachCause/LoadFailures.PrintLoadingThenTheErrorAndEndWithStatusZero/Missing.
INSTANTIATE_TEST_SUITE_P(
    EachCause, LoadFailures,
    ::testing::Values(
        LoadFailure{"Missing", "missing.dat", "ERROR : Unable to Open Specified File missing.dat\n"},
        LoadFailure{"Folder", "folder.dat", "ERROR : Unable to Open Specified File folder.dat\n"},
        LoadFailure{"EmptyArgument", "", "ERROR : Unable to Open Specified File \n"},
        LoadFailure{"TooLongForThePathBuffer", kLongPath, "ERROR : Unable to Open Specified File " + kLongPath + "\n"},
        LoadFailure{"MagicInLowerCase", "lower.dat", "ERROR : File lower.dat is not a DAT file\n"},
        LoadFailure{"ShorterThanTheHeader", "short.dat", "ERROR : File short.dat is not a DAT file\n"},
        LoadFailure{"NotAnArchive", "text.dat", "ERROR : File text.dat is not a DAT file\n"},
        LoadFailure{"DirectoryCutShort", "cut.dat", "ERROR : File cut.dat is incomplete\n"},
        LoadFailure{"DirectoryPastTheEnd", "far.dat", "ERROR : File far.dat is incomplete\n"}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

TEST_F(StartUp, FailedLoadingChangesNothingOnDisk) {
    fixture::writeFile(pathOf("lower.dat"), fixture::buildArchive(numberedEntries(2), {.magic = "kdat"}));
    const std::string before = fixture::readFile(pathOf("lower.dat"));
    TerminalSession missing({"missing.dat"}, inFolder());
    missing.finish();
    TerminalSession foreign({"lower.dat"}, inFolder());
    foreign.finish();
    EXPECT_FALSE(std::filesystem::exists(pathOf("missing.dat")));
    EXPECT_EQ(fixture::readFile(pathOf("lower.dat")), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

// Mode 0 takes every permission away from the archive.
TEST_F(StartUp, AnUnreadableArchiveCannotBeOpened) {
    writeArchive(numberedEntries(1));
    chmod(pathOf("test.dat").c_str(), 0);
    SessionOptions options = inFolder();
    if (geteuid() == 0) {
        // Root reads every file: run as nobody, from a copy nobody can reach.
        options.asNobody = true;
        options.binary = pathOf("kdat-extract");
        std::filesystem::copy_file(extractorBinary(), *options.binary);
        // The folder is opened to others so that nobody can reach the copied binary and test.dat's
        // name, while the archive itself stays at mode 0.
        chmod(folder_.c_str(), 0755);
    }
    TerminalSession session({"test.dat"}, options);
    EXPECT_EQ(session.takeRest(), kBanner + loadingLine("test.dat") +
                                      "ERROR : Unable to Open Specified File test.dat\n");
}

// With no terminal, no key can be read. Of the 25 entries, only the first page (20 entries) is
// printed before the run ends with status 0.
TEST_F(StartUp, WithoutAnyTerminalOnePageIsPrintedAndTheRunEnds) {
    const auto entries = numberedEntries(25);
    const DetachedRun run = runWithoutTerminal({writeArchive(entries)}, folder_.string());
    EXPECT_EQ(run.output, kBanner + loadingLine("test.dat") + page(entries, 0));
    EXPECT_TRUE(run.ending.exited);
    EXPECT_EQ(run.ending.status, 0);
}

// The file holds a down-arrow sequence and an Escape. Had keys been read from it, the page would
// turn and the run would end unprompted. Instead, the P typed on the terminal shows the page
// starting at entry index 20.
TEST_F(StartUp, KeysComeFromTheTerminalWhenStandardInputIsRedirected) {
    const auto entries = numberedEntries(25);
    fixture::writeFile(pathOf("input.txt"), "\x1b[B\x1b\n");
    SessionOptions options = inFolder();
    options.standardInput = pathOf("input.txt");
    TerminalSession session({writeArchive(entries)}, options);
    const std::string start = kBanner + loadingLine("test.dat") + page(entries, 0);
    EXPECT_EQ(session.take(start.size()), start);
    ASSERT_TRUE(session.type("P"));
    EXPECT_EQ(session.take(page(entries, 20).size()), page(entries, 20));
    ASSERT_TRUE(session.type(kEscape));
    EXPECT_EQ(session.takeRest(), "");
    EXPECT_EQ(session.finish().status, 0);
}

// waitForKeyRead returns once the program is blocked on a key, so output.txt must already hold
// everything printed so far. The x that follows is an unknown key and reprints the page, which is
// why the page appears twice at the end.
TEST_F(StartUp, OutputIsOnItsWayBeforeTheProgramWaitsForAKey) {
    const auto entries = numberedEntries(4);
    SessionOptions options = inFolder();
    options.standardOutput = pathOf("output.txt");
    TerminalSession session({writeArchive(entries)}, options);
    ASSERT_TRUE(session.waitForKeyRead());
    EXPECT_EQ(fixture::readFile(pathOf("output.txt")), kBanner + loadingLine("test.dat") + page(entries, 0));
    ASSERT_TRUE(session.type("x"));
    ASSERT_TRUE(session.type(kEscape));
    session.finish();
    EXPECT_EQ(fixture::readFile(pathOf("output.txt")),
              kBanner + loadingLine("test.dat") + page(entries, 0) + page(entries, 0));
}

// The question on the terminal when there is no graphical session.
TEST_F(StartUp, WithoutAnArgumentTheTerminalAsksForTheArchive) {
    const auto entries = numberedEntries(2);
    writeArchive(entries);
    TerminalSession session({}, inFolder());
    const std::string question = kBanner + "Load .dat\nFile name: ";
    EXPECT_EQ(session.take(question.size()), question);
    session.send("test.dat\r");  // a line typed at the question, echoed
    // The terminal in line mode echoes the typed name with its newline before the loading line.
    const std::string expected = "test.dat\n" + loadingLine("test.dat") + page(entries, 0);
    EXPECT_EQ(session.take(expected.size()), expected);
    ASSERT_TRUE(session.type(kEscape));
    EXPECT_EQ(session.takeRest(), "");
}

// An empty name is echoed as a bare newline, and nothing is loaded. The run still ends with status
// 0.
TEST_F(StartUp, AnEmptyAnswerCancelsAndLeavesTheBannerAlone) {
    TerminalSession session({}, inFolder());
    const std::string question = kBanner + "Load .dat\nFile name: ";
    EXPECT_EQ(session.take(question.size()), question);
    session.send("\r");
    EXPECT_EQ(session.takeRest(), "\n");
    const Ending ending = session.finish();
    EXPECT_TRUE(ending.exited);
    EXPECT_EQ(ending.status, 0);
}

// With no argument and no terminal, the output is the banner alone: the question is never printed,
// and the status is still 0.
TEST_F(StartUp, WithNeitherArgumentNorTerminalTheDialogFails) {
    const DetachedRun run = runWithoutTerminal({}, folder_.string());
    EXPECT_EQ(run.output, kBanner);
    EXPECT_TRUE(run.ending.exited);
    EXPECT_EQ(run.ending.status, 0);
}

// In a graphical session the file chooser is asked; a stand-in records how.
class GraphicalDialog : public ExtractorTest {
protected:
    // The script is named zenity. It writes each argument it receives on its own line to
    // arguments.txt, prints `answer`, and exits with `status`. `answer` is placed inside single
    // quotes, so the answers used here contain none.
    void installChooser(const std::string& answer, int status) {
        std::filesystem::create_directory(pathOf("bin"));
        const std::string script = pathOf("bin/zenity");
        std::ofstream(script) << "#!/bin/sh\n"
                              << "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '"
                              << pathOf("arguments.txt") << "'\n"
                              << "printf '%s\\n' '" << answer << "'\n"
                              << "exit " << status << "\n";
        chmod(script.c_str(), 0755);
    }
    // DISPLAY marks a graphical session, and the test's bin folder comes first in PATH, so a
    // search for zenity along PATH finds the script before any other.
    SessionOptions graphical() const {
        SessionOptions options = inFolder();
        options.environment = {"DISPLAY=:99", "PATH=" + pathOf("bin") + ":/usr/bin:/bin"};
        return options;
    }
};

// The chooser returns an absolute path, and the loading line shows it exactly as returned.
// arguments.txt checks the arguments the program passed, in their order.
TEST_F(GraphicalDialog, ChooserIsAskedWithTitleAndFiltersAndItsChoiceIsLoaded) {
    const auto entries = numberedEntries(2);
    writeArchive(entries);
    installChooser(pathOf("test.dat"), 0);
    TerminalSession session({}, graphical());
    const std::string expected = kBanner + loadingLine(pathOf("test.dat")) + page(entries, 0);
    EXPECT_EQ(session.take(expected.size()), expected);
    ASSERT_TRUE(session.type(kEscape));
    EXPECT_EQ(session.takeRest(), "");
    EXPECT_EQ(fixture::readFile(pathOf("arguments.txt")),
              "--file-selection\n"
              "--title=Load .dat\n"
              "--file-filter=Korvelin DAT Files (*.dat) | *.dat\n"
              "--file-filter=All Files<bad idea>(*.*) | *.*\n");
}

// A cancel (empty answer, status 1) and a 525-character path (status 0) must both end after the
// banner with status 0, without a loading line. answer.size() tells the two cases apart in a
// failure message.
TEST_F(GraphicalDialog, CancelOrAPathTooLongLeavesTheBannerAlone) {
    for (const auto& [answer, status] : {std::pair<std::string, int>{"", 1},
                                         {"/" + std::string(520, 'x') + ".dat", 0}}) {
        installChooser(answer, status);
        TerminalSession session({}, graphical());
        EXPECT_EQ(session.takeRest(), kBanner) << answer.size();
        EXPECT_EQ(session.finish().status, 0);
    }
}

}  // namespace
}  // namespace e2e
