/*
 * Handles the start of a run: answering --help or --version, the banner, taking the archive path
 * from the first argument or the open-file dialog, and deriving the folder entries go beneath.
 * main calls them in that order, and chooseArchive must fill archivePath before
 * deriveArchiveFolder reads it.
 */
#include "kdat-extract/start_up.h"

#include <cstdio>
#include <string_view>

#include "kdat-extract/archive_record.h"
#include "kdat-extract/loading.h"
#include "kdat-extract/messages.h"
#include "kdat-extract/file_dialog.h"
#include "platform/archive_location.h"

namespace {

void printUsage() {
    for (const char* line : {kUsageSynopsis, kUsagePurpose, kUsagePurposeEnd, kUsageKeys, kUsageDownKey,
                             kUsageUpKey, kUsageEnterKey, kUsageSpaceKey, kUsageEscapeKey, kUsageOtherKeys,
                             kUsageOptions, kUsageHelp, kUsageVersion})
        std::fputs(line, stdout);
}

}  // namespace

bool answerInformationOption(int argumentCount, char** arguments) {
    // Without arguments there is no option to answer, and the dialog comes next.
    if (argumentCount < 2) return false;
    const std::string_view first = arguments[1];
    if (first != "--help" && first != "--version") return false;
    // An archive may be named like an option; the file wins.
    if (platform::somethingAt(arguments[1])) return false;
    if (first == "--help")
        printUsage();
    else
        std::printf(kVersionLine, KDAT_EXTRACT_VERSION);
    return true;
}

void printBanner() {
    std::printf(kBannerTitle);
    std::printf(kBannerAuthor);
    std::printf(kBannerContact);
    std::printf(kBannerDate);
}

int chooseArchiveFile(const char* title, const char* filter) {
    return showOpenFileDialog(title, filter, archiveState.archivePath,
                                        sizeof archiveState.archivePath);
}

bool chooseArchive(int argumentCount, char** arguments) {
    if (argumentCount < 2) {
        if (chooseArchiveFile(kDialogTitle, kDialogFilter) != 0) return true;
        // A dialog that could not be shown is no cancel: say so before the window closes.
        if (const unsigned long failure = openFileDialogFailure()) reportAndStop(kDialogFailed, failure);
        // A cancel, or a POSIX host that could not ask, ends the run quietly with nothing loaded.
        return false;
    }
    // A path too long for archivePath is refused rather than cut short to the name of another
    // file.
    if (!copyText(archiveState.archivePath, sizeof archiveState.archivePath, arguments[1]))
        refuseArchivePath(arguments[1]);
    return true;
}

void deriveArchiveFolder() {
    platform::findArchiveFolder(archiveState.archivePath, archiveState.archiveFolder,
                                sizeof archiveState.archiveFolder);
}
