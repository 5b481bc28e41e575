// The one conversion that makes every path a Windows file call receives:
// the full "\\?\" form, with "." and ".." gone first, whatever way the path
// was written and however long it is. wine takes plain paths past MAX_PATH
// that Windows refuses, so the form itself is what is checked here; the
// layout test sees that no file call takes anything else.
#include "platform/windows_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path_spelling.h"
#include "platform/windows_files.h"

namespace {

using platform::PathSpelling;
using platform::windowsPath;

std::wstring currentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(needed, L'\0');
    folder.resize(GetCurrentDirectoryW(needed, folder.data()));
    return folder;
}

std::wstring inCurrentFolder(const std::wstring& name) {
    const std::wstring folder = currentFolder();
    return folder.back() == L'\\' ? folder + name : folder + L"\\" + name;
}

// The spelling is the program's one choice; each test that changes it puts back the default.
class SpelledAs {
public:
    explicit SpelledAs(PathSpelling spelling) { platform::spellPathsAs(spelling); }
    ~SpelledAs() { platform::spellPathsAs(PathSpelling::codePage); }
};

// 30 folders of 10 characters: past MAX_PATH from any drive.
std::wstring deepFolders() {
    std::wstring path;
    for (int i = 0; i < 30; ++i) path += L"folder" + std::to_wstring(1000 + i) + L"\\";
    return path;
}

TEST(WindowsPaths, EveryWayOfWritingAPathComesOutFullAndLiteral) {
    const std::wstring here = inCurrentFolder(L"");
    const std::wstring drive = currentFolder().substr(0, 2);  // "Z:"
    const std::wstring deep = deepFolders();
    const struct {
        std::wstring given, literal, full;
    } cases[] = {
        {L"a.dat", L"\\\\?\\" + here + L"a.dat", here + L"a.dat"},
        {L"sub\\.\\x\\..\\a.dat", L"\\\\?\\" + here + L"sub\\a.dat", here + L"sub\\a.dat"},
        {L"C:/games/data/../sounds.dat", L"\\\\?\\C:\\games\\sounds.dat", L"C:\\games\\sounds.dat"},
        {drive + L"a.dat", L"\\\\?\\" + here + L"a.dat", here + L"a.dat"},  // the drive's current folder
        {L"\\\\server\\share\\dir\\..\\a.dat", L"\\\\?\\UNC\\server\\share\\a.dat", L"\\\\server\\share\\a.dat"},
        {L"//server/share/a.dat", L"\\\\?\\UNC\\server\\share\\a.dat", L"\\\\server\\share\\a.dat"},
        // Taken as it stands: the "\\?\" form asks for its names as they are.
        {L"\\\\?\\C:\\x\\..\\con.", L"\\\\?\\C:\\x\\..\\con.", L"\\\\?\\C:\\x\\..\\con."},
        {L"C:\\" + deep + L"..\\a.dat", L"\\\\?\\C:\\" + deep.substr(0, deep.size() - 11) + L"a.dat",
         L"C:\\" + deep.substr(0, deep.size() - 11) + L"a.dat"},
        {deep + L"a.dat", L"\\\\?\\" + here + deep + L"a.dat", here + deep + L"a.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.given.begin(), c.given.end()));
        const platform::WindowsPath path = windowsPath(c.given);
        EXPECT_EQ(path.text(), c.literal);
        EXPECT_EQ(path.full(), c.full);
        EXPECT_FALSE(path.namesDevice());
    }
    EXPECT_GT(windowsPath(deep + L"a.dat").text().size(), 300u);
}

// A device's name leads to the device, as in a plain path, and says so;
// asked for by its own "\\.\" form it is no surprise.
TEST(WindowsPaths, ADevicesNameLeadsToTheDevice) {
    const platform::WindowsPath console = windowsPath(std::wstring(L"CON"));
    EXPECT_EQ(console.text(), L"\\\\.\\CON");
    EXPECT_TRUE(console.namesDevice());
    const platform::WindowsPath pipe = windowsPath(std::wstring(L"\\\\.\\pipe\\kdat"));
    EXPECT_EQ(pipe.text(), L"\\\\.\\pipe\\kdat");
    EXPECT_FALSE(pipe.namesDevice());
}

// A name read from the disk is joined as it stands; a name typed (or read
// from an archive) is read as Windows reads a plain path.
TEST(WindowsPaths, NamesAreJoinedLiterallyOrAsTyped) {
    const platform::WindowsPath folder = windowsPath(std::wstring(L"C:\\games"));
    EXPECT_EQ(platform::literalChild(folder, L"name.").text(), L"\\\\?\\C:\\games\\name.");
    EXPECT_EQ(platform::literalChild(folder, L"name.").full(), L"C:\\games\\name.");
    EXPECT_EQ(platform::plainChild(L"C:\\games", L"sub\\name.").text(), L"\\\\?\\C:\\games\\sub\\name");
    EXPECT_EQ(platform::plainChild(L"C:\\", L"a.dat").text(), L"\\\\?\\C:\\a.dat");
}

TEST(WindowsPaths, BytesAreReadInTheProgramsSpelling) {
    // "C:\é\<lone surrogate>" in WTF-8: every NTFS name has a spelling.
    const std::string wtf8 = "C:\\\xc3\xa9\\\xed\xa0\x80";
    {
        const SpelledAs spelled(PathSpelling::wtf8);
        EXPECT_EQ(windowsPath(std::string_view(wtf8)).text(), L"\\\\?\\C:\\\u00e9\\\xd800");
        EXPECT_EQ(platform::spelledBytes(L"C:\\\u00e9\\\xd800"), wtf8);
    }
    // In the ANSI code page, the same bytes are that code page's characters.
    const std::string ansi = "C:\\caf\xe9";
    wchar_t accented[4] = {};
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xe9", 1, accented, 4);
    if (units > 0) {
        EXPECT_EQ(windowsPath(std::string_view(ansi)).text(), L"\\\\?\\C:\\caf" + std::wstring(accented, units));
        EXPECT_EQ(platform::spelledBytes(L"C:\\caf" + std::wstring(accented, units)), ansi);
    } else {
        const platform::WindowsPath unreadable = windowsPath(std::string_view(ansi));  // a UTF-8 code page
        EXPECT_TRUE(unreadable.empty());
        EXPECT_EQ(unreadable.error(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    EXPECT_EQ(windowsPath(std::string_view("C:/games/../a.dat")).text(), L"\\\\?\\C:\\a.dat");
}

// A path that could not be converted reaches no call, which fails with the
// conversion's error.
TEST(WindowsPaths, AnEmptyPathReachesNoCall) {
    const platform::WindowsPath nothing = windowsPath(std::string_view());
    EXPECT_TRUE(nothing.empty());
    EXPECT_EQ(platform::openPath(nothing, GENERIC_READ, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(platform::attributesAt(nothing), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(platform::makeFolderAt(nothing));
}

}  // namespace
