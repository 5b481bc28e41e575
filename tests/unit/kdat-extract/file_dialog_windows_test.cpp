// What the program asks of the Windows open-file dialog, seen by putting a
// stand-in in place of GetOpenFileNameA and running the dialog step itself.
#include "kdat-extract/file_dialog_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kdat-extract/archive_record.h"
#include "kdat-extract/start_up.h"
#include "tests/support/throwing_process_end.h"

namespace {

// Written by the dialog functions below so tests can check what the program asked for and how many
// times.
OPENFILENAMEA seenRequest;
std::string seenFilter;
int dialogsShown = 0;

// The filter block ends at its first empty string.
std::string filterBlockOf(const char* block) {
    // Steps over each string and its NUL until it meets an empty string. The result includes that
    // final NUL: for "a\0b\0\0", five bytes.
    const char* end = block;
    while (*end != '\0') end += std::strlen(end) + 1;
    return std::string(block, end + 1);
}

// Returns FALSE, as a failed dialog would, when the program's buffer cannot hold the chosen path
// with its NUL.
BOOL WINAPI chooseTheSampleArchive(LPOPENFILENAMEA request) {
    seenRequest = *request;
    seenFilter = filterBlockOf(request->lpstrFilter);
    ++dialogsShown;
    const char chosen[] = "C:\\Games\\Data\\sounds.dat";
    if (request->nMaxFile < sizeof chosen) return FALSE;
    std::memcpy(request->lpstrFile, chosen, sizeof chosen);
    return TRUE;
}

BOOL WINAPI cancel(LPOPENFILENAMEA) {
    ++dialogsShown;
    return FALSE;
}

// Set per case and returned in place of CommDlgExtendedError's answer.
DWORD dialogErrorCode = 0;

DWORD WINAPI dialogError() {
    return dialogErrorCode;
}

class OpenFileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared so a cancelled dialog can be shown to leave the path empty.
        archiveState.archivePath[0] = '\0';
        dialogsShown = 0;
    }
    void TearDown() override {
        // Puts back the system functions so no later test inherits these replacements.
        openFileDialog = &GetOpenFileNameA;
        openFileDialogError = &CommDlgExtendedError;
    }
};

TEST_F(OpenFileDialog, AsksForTheArchiveExactlyAsTheProgramAlwaysHas) {
    openFileDialog = &chooseTheSampleArchive;
    ASSERT_NE(chooseArchiveFile(kDialogTitle, kDialogFilter), 0);
    EXPECT_STREQ(archiveState.archivePath, "C:\\Games\\Data\\sounds.dat");
    EXPECT_EQ(dialogsShown, 1);

    const OPENFILENAMEA& request = seenRequest;
    // The size before Windows 2000's three fields: 76 bytes in the 32-bit program.
    EXPECT_EQ(request.lStructSize, offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR));
    // The 76-byte figure holds only for 4-byte pointers, so it is checked only there.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(request.lStructSize, 76u);
    }
    EXPECT_EQ(request.hwndOwner, GetFocus());
    EXPECT_EQ(request.hInstance, GetModuleHandleA(nullptr));
    const char expectedFilter[] = "Korvelin DAT Files (*.dat)\0*.dat\0All Files<bad idea>(*.*)\0*.*\0\0";
    // Dropping the literal's implicit NUL leaves one NUL closing the last pattern and one closing
    // the empty string, the same span filterBlockOf returns.
    EXPECT_EQ(seenFilter, std::string(expectedFilter, sizeof expectedFilter - 1));
    EXPECT_EQ(request.lpstrCustomFilter, nullptr);
    EXPECT_EQ(request.nMaxCustFilter, 0u);
    EXPECT_EQ(request.nFilterIndex, 1u);
    EXPECT_EQ(request.lpstrFile, archiveState.archivePath);
    EXPECT_EQ(request.nMaxFile, 512u);
    EXPECT_EQ(request.lpstrFileTitle, nullptr);
    EXPECT_EQ(request.nMaxFileTitle, 0u);
    EXPECT_EQ(request.lpstrInitialDir, nullptr);
    EXPECT_STREQ(request.lpstrTitle, "Load .dat");
    EXPECT_EQ(request.Flags, 0x281814u);
    EXPECT_EQ(request.nFileOffset, 0);
    EXPECT_EQ(request.nFileExtension, 0);
    EXPECT_EQ(request.lpstrDefExt, nullptr);
    EXPECT_EQ(request.lCustData, 0);
    EXPECT_EQ(request.lpfnHook, nullptr);
    EXPECT_EQ(request.lpTemplateName, nullptr);
}

TEST_F(OpenFileDialog, ACancelledDialogGivesZeroAndNoPath) {
    openFileDialog = &cancel;
    EXPECT_EQ(chooseArchiveFile(kDialogTitle, kDialogFilter), 0);
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_STREQ(archiveState.archivePath, "");
}

// GetOpenFileNameA gives FALSE both when the user cancels and when the
// dialog fails; only CommDlgExtendedError tells them apart. A cancel ends
// the run without a word, a failure with its line.
TEST_F(OpenFileDialog, AFailedDialogEndsTheRunWithItsCodeWhereACancelSaysNothing) {
    const struct {
        DWORD error;
        const char* printed;
    } cases[] = {
        {0, ""},
        {CDERR_INITIALIZATION, "ERROR : Open File Dialog Failed with Code 0x0002\n"},
        {CDERR_DIALOGFAILURE, "ERROR : Open File Dialog Failed with Code 0xFFFF\n"},
    };
    // Every case cancels, so CommDlgExtendedError's code alone decides whether the run ends.
    openFileDialog = &cancel;
    openFileDialogError = &dialogError;
    char program[] = "kdat-extract.exe";
    char* arguments[] = {program, nullptr};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        dialogErrorCode = c.error;
        bool chosen = true;
        ::testing::internal::CaptureStdout();
        const bool returned = fixture::runUntilEnd([&] { chosen = chooseArchive(1, arguments); });
        // Flushes stdout so everything printed in the case is captured before it is read back.
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(returned, c.error == 0) << "a failure ends the run";
        // chosen is only set when chooseArchive returned; after an ended run it still holds true.
        if (returned) {
            EXPECT_FALSE(chosen) << "a cancel chose nothing";
        }
    }
}

}  // namespace
