/*
 * Provides whole-file writes and reads through binary streams, and ScratchFolder, which owns a
 * per-process folder below the system temporary folder.
 */
#include "tests/support/test_files.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace fixture {

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after writing, so a failed open and a short write both throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScratchFolder::ScratchFolder(const std::string& name) {
    std::string leaf = "kdat-" + name + "-" + std::to_string(getpid());
    // A name such as "a/b" gives "kdat-a-b-<pid>", one level deep.
    std::replace(leaf.begin(), leaf.end(), '/', '-');
    path_ = std::filesystem::temp_directory_path() / leaf;
    // The folder is emptied first, in case an earlier run with the same name and pid left it
    // behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace fixture
