#include "kdat/opened_archive.h"

#include <filesystem>
#include <system_error>

#include "archive/open_archive.h"

namespace {

std::string whyNotOpened(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return "cannot open: " + error.message();
    if (std::filesystem::is_directory(status)) return "cannot open: it is a folder";
    if (!std::filesystem::is_regular_file(status)) return "cannot open: not a regular file";
    return "cannot open: permission denied";
}

// Why the archive at `path` did not open, as an error line says it.
std::string openingFailure(ArchiveOpening opening, const std::string& path) {
    switch (opening) {
    case ArchiveOpening::opened: break;
    case ArchiveOpening::cannotOpen: return whyNotOpened(path);
    case ArchiveOpening::notDatFile: return "not a DAT archive";
    case ArchiveOpening::incomplete: return "the directory reaches past the end of the file";
    case ArchiveOpening::notEnoughMemory: return "not enough memory for the directory";
    }
    return {};
}

bool isEnough(ArchiveOpening opening, ArchiveNeeds needs) {
    return opening == ArchiveOpening::opened ||
           (opening == ArchiveOpening::incomplete && needs == ArchiveNeeds::header);
}

}  // namespace

// The one place a command lets go of an archive: a failed opening leaves
// part of the record taken too.
OpenedArchive::~OpenedArchive() {
    releaseArchive(archive);
}

bool openForCommand(OpenedArchive& opened, Reporter& reporter, ArchiveNeeds needs) {
    const ArchiveOpening opening = openArchive(opened.archive, opened.path.c_str());
    if (isEnough(opening, needs)) return true;
    reporter.archiveError(opened.path, openingFailure(opening, opened.path));
    return false;
}

void forEachArchive(const Invocation& invocation, Reporter& reporter, const std::function<void(OpenedArchive&)>& use,
                    ArchiveNeeds needs) {
    for (const std::string& path : invocation.archives) {
        OpenedArchive opened(path);
        if (openForCommand(opened, reporter, needs)) use(opened);
    }
}
