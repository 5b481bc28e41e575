// What kdat's end-to-end tests share: a scratch folder per test, archives
// written into it, kdat run there, and the file tree read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixture_archive.h"
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/zlib_streams.h"

namespace kdat_e2e {

namespace fs = std::filesystem;
using fixture::Entry;
using fixture::Layout;
using fixture::RunResult;

using Files = std::map<std::string, std::string>;  // path below a tree's top, with '/' → bytes

inline constexpr char kFolder[] = "<folder>";
inline constexpr char kLink[] = "<link>";

// Text lines, each with its line end removed; a last line without one is kept.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A directory record of an archive as the file holds it.
struct Record {
    std::string nameField;
    std::uint32_t offset, size, packedSize, spare;
};

inline std::uint32_t numberAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// The records of the archive whose bytes are `archive`, in directory order.
inline std::vector<Record> recordsOf(const std::string& archive) {
    std::vector<Record> records;
    const std::uint32_t offset = numberAt(archive, 4);
    const std::uint32_t length = numberAt(archive, 8);
    for (std::uint32_t at = offset; at + 144 <= offset + length; at += 144)
        records.push_back({archive.substr(at, 128), numberAt(archive, at + 128), numberAt(archive, at + 132),
                           numberAt(archive, at + 136), numberAt(archive, at + 140)});
    return records;
}

// The names the archive's directory holds, as bytes, in its order.
inline std::vector<std::string> entryNamesOf(const std::string& archive) {
    std::vector<std::string> names;
    for (const Record& record : recordsOf(archive)) names.push_back(record.nameField.c_str());
    return names;
}

// The run's outcome in one line, for failure messages.
inline std::string describe(const RunResult& run) {
    return "status " + std::to_string(run.status) + (run.exited ? "" : " (signal)") + "\n--- stdout:\n" + run.out +
           "--- stderr:\n" + run.err;
}

class KdatTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch_ = std::make_unique<fixture::ScratchFolder>(std::string("kdat-") + test->test_suite_name() + "-" +
                                                            test->name());
        folder_ = scratch_->path();
        // update and diff keep a cache of what they compared: each test has
        // its own, beside its scratch folder, never the user's.
        cacheHome_ = std::make_unique<fixture::ScratchFolder>(std::string("kdat-cache-") + test->test_suite_name() +
                                                              "-" + test->name());
        setenv("XDG_CACHE_HOME", cacheHome_->path().c_str(), 1);
    }

    std::string pathOf(const std::string& relative) const { return (folder_ / relative).string(); }

    // Writes the archive at `relative` in the scratch folder (folders made) and returns `relative`.
    std::string writeArchive(const std::vector<Entry>& entries, const Layout& layout = {},
                             const std::string& relative = "test.dat") const {
        return writeBytes(fixture::buildArchive(entries, layout), relative);
    }
    std::string writeBytes(const std::string& bytes, const std::string& relative) const {
        fs::create_directories(fs::path(pathOf(relative)).parent_path());
        fixture::writeFile(pathOf(relative), bytes);
        return relative;
    }

    // kdat in the scratch folder, with no terminal and nothing on its input.
    RunResult kdat(const std::vector<std::string>& arguments, const std::string& subfolder = "") const {
        return fixture::runProgram(fixture::kdatPath(), arguments, {.workFolder = pathOf(subfolder)});
    }

    // kdat with standard output and standard error into one pipe, as
    // `2>&1 | cat` gives them to a script; the run's `out` holds both.
    RunResult kdatIntoOnePipe(const std::vector<std::string>& arguments) const {
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>&1", fixture::kdatPath()};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return fixture::runProgram("/bin/sh", shell, {.workFolder = pathOf("")});
    }

    // Writes `files` below the folder `top`, making the folders their paths name.
    void writeTree(const std::string& top, const Files& files) const {
        fs::create_directories(pathOf(top));
        for (const auto& [path, bytes] : files) writeBytes(bytes, top + "/" + path);
    }

    // Everything below `relative`, but the files named in `leaveOut`: each
    // file's bytes, or kFolder / kLink, by path relative to it.
    std::map<std::string, std::string> tree(const std::vector<std::string>& leaveOut = {"test.dat"},
                                            const std::string& relative = "") const {
        std::map<std::string, std::string> found;
        const fs::path top = folder_ / relative;
        for (const auto& item : fs::recursive_directory_iterator(top)) {
            const std::string name = item.path().lexically_relative(top).string();
            if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
            if (item.is_symlink())
                found[name] = kLink;
            else if (item.is_directory())
                found[name] = kFolder;
            else
                found[name] = fixture::readFile(item.path().string());
        }
        return found;
    }

    // The files below `relative`, folders left out.
    Files filesBelow(const std::string& relative) const {
        Files files;
        for (const auto& [path, bytes] : tree({}, relative))
            if (bytes != kFolder) files[path] = bytes;
        return files;
    }

    fs::path folder_;

private:
    std::unique_ptr<fixture::ScratchFolder> scratch_;
    std::unique_ptr<fixture::ScratchFolder> cacheHome_;
};

}  // namespace kdat_e2e
