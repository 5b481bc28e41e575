// A line on its way to a Windows console: its bytes read in the encoding
// the line is in, and a path spelled in that encoding first. The console
// itself cannot be seen through the pipes the tests run with.
#include "platform/standard_streams.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path_spelling.h"
#include "platform/windows_text.h"

namespace {

using platform::NameForm;

constexpr char kJapanDat[] = "\xe6\x97\xa5\xe6\x9c\xac.dat";  // 日本.dat in UTF-8

TEST(ConsoleText, LinesAreReadInTheirOwnEncoding) {
    const struct {
        const char* what;
        std::string line;
        UINT codePage;
        std::wstring shown;
    } cases[] = {
        {"an ANSI line", "x caf\xe9.txt\n", 1252, L"x caf\u00e9.txt\n"},
        {"a Shift_JIS line", "x \x83\x65.txt\n", 932, L"x \u30c6.txt\n"},
        {"a UTF-8 line", "x caf\xc3\xa9 \xf0\x9f\x8e\xb2.txt\n", CP_UTF8, L"x caf\u00e9 \U0001f3b2.txt\n"},
        {"a UTF-8 line with a stray byte", "x caf\xe9.txt\n", CP_UTF8, L"x caf\ufffd.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::displayedText(c.line, c.codePage), c.shown);
    }
}

// Cut off at the end of a piece, a character shows as U+FFFD, never as bytes
// of another code page or as nothing at all.
TEST(ConsoleText, AnIncompleteUtf8SequenceShowsAsTheReplacementCharacter) {
    const std::wstring shown = platform::displayedText("ab\xe6\x97", CP_UTF8);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(0, 2), L"ab");
    EXPECT_EQ(shown.find_first_not_of(L'\ufffd', 2), std::wstring::npos);
}

// kdat.exe carries its paths as WTF-8; in a line of the ANSI code page a
// path is spelled as a char main would have been given it: what the code
// page has, as its bytes, and '?' for the rest. A UTF-8 line takes it whole.
TEST(ConsoleText, APathTakesTheEncodingOfItsLine) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are for ANSI code page 1252; this one is " << GetACP();
    platform::spellPathsAs(platform::PathSpelling::wtf8);
    EXPECT_EQ(platform::pathAsText("caf\xc3\xa9.dat", NameForm::native), "caf\xe9.dat");
    EXPECT_EQ(platform::pathAsText(kJapanDat, NameForm::native), "??.dat");
    EXPECT_EQ(platform::pathAsText(kJapanDat, NameForm::utf8), kJapanDat);
    EXPECT_EQ(platform::displayedText(platform::pathAsText(kJapanDat, NameForm::native), CP_ACP), L"??.dat");
    platform::spellPathsAs(platform::PathSpelling::codePage);
    // kdat-extract's paths are in the code page already.
    EXPECT_EQ(platform::pathAsText("caf\xe9.dat", NameForm::native), "caf\xe9.dat");
    EXPECT_EQ(platform::pathAsText("caf\xe9.dat", NameForm::utf8), "caf\xc3\xa9.dat");
}

}  // namespace
