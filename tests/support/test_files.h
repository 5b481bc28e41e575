// Files and folders for tests: whole files written and read in one call, and
// a scratch folder of a test's own.
#pragma once

#include <filesystem>
#include <string>

namespace fixture {

// Throw std::runtime_error when the file cannot be written or read.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A folder below the temporary folder, named after `name` and this process,
// made empty on construction and removed, with all it holds, on destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string pathOf(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace fixture
