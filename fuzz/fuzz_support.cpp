/*
 * Helpers the fuzz targets share: a per-process scratch folder made once on first use and emptied
 * per input, a guard that restores the current folder through an open descriptor, a builder of
 * one-entry archives, and a fail that aborts so libFuzzer keeps the input.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/fixture_archive.h"

namespace fuzz {

void silenceStandardOutput() {
    if (!std::freopen("/dev/null", "w", stdout)) fail("cannot send standard output to /dev/null");
}

namespace {

std::filesystem::path makeProcessFolder() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kdat-fuzz-" + std::to_string(getpid()));
    makeEmptyFolder(folder);
    // As the program sees it once it is current, links resolved.
    return std::filesystem::canonical(folder);
}

}  // namespace

const std::filesystem::path& processFolder() {
    static const std::filesystem::path folder = makeProcessFolder();
    return folder;
}

void makeEmptyFolder(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

// An open descriptor still leads back to the folder even if its path stops naming it, which a
// saved path would not.
CurrentFolderKeeper::CurrentFolderKeeper() : folder_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_ < 0) fail("cannot open the current folder");
}

CurrentFolderKeeper::~CurrentFolderKeeper() {
    if (fchdir(folder_) != 0) fail("cannot return to the current folder");
    close(folder_);
}

std::string oneEntryArchive(bool stored, const std::string& payload, std::uint32_t size) {
    // For a compressed entry the raw payload is set after construction, so a broken stream reaches
    // the archive unchanged.
    fixture::Entry entry("payload.bin", stored ? payload : std::string(), !stored);
    if (!stored) entry.payload = payload;
    entry.size = size;
    return fixture::buildArchive({entry});
}

void fail(const std::string& what) {
    std::fprintf(stderr, "\n== broken property: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
