#include "kdat/opened_archive.h"

#include <filesystem>
#include <system_error>

namespace {

std::string whyNotOpened(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) return "cannot open: " + error.message();
    if (std::filesystem::is_directory(status)) return "cannot open: it is a folder";
    if (!std::filesystem::is_regular_file(status)) return "cannot open: not a regular file";
    return "cannot open: permission denied";
}

}  // namespace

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

bool openForCommand(ArchiveState& archive, const std::string& path, Reporter& reporter) {
    const ArchiveOpening opening = openArchive(archive, path.c_str());
    if (opening == ArchiveOpening::opened) return true;
    reporter.archiveError(path, openingFailure(opening, path));
    closeArchive(archive);
    return false;
}
