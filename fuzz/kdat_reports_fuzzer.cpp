// Any bytes as an archive, through kdat's machine-readable reports and its
// check: `list --json`, `info --json` and `test --json` must write one line
// of JSON that parses, with every entry's name given back exactly by `name`
// or `nameBytes`, info's problems each of a known kind, and `test` must
// write no file at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "archive/open_archive.h"
#include "kdat/commands.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/test_files.h"

namespace {

// A command's standard output and error, kept in memory.
class CapturedStreams {
public:
    // open_memstream grows out_ and err_ itself and keeps the lengths up to date; the run stops if
    // either stream cannot be made.
    CapturedStreams() {
        streams.out = open_memstream(&out_, &outLength_);
        streams.err = open_memstream(&err_, &errLength_);
        if (!streams.out || !streams.err) fuzz::fail("no memory stream");
    }
    // Closing comes before freeing because the buffer pointers are only final once the streams are
    // closed.
    ~CapturedStreams() {
        finish();
        std::free(out_);
        std::free(err_);
    }
    // Closing settles the buffer and its length, so call this only once the command has finished
    // writing; the streams are unusable afterwards.
    std::string output() {
        finish();
        return std::string(out_, outLength_);
    }

    CommandStreams streams;

private:
    // The streams are set to null so that a second finish, from output() and then the destructor,
    // closes nothing twice.
    void finish() {
        if (streams.out) std::fclose(streams.out);
        if (streams.err) std::fclose(streams.err);
        streams = {nullptr, nullptr};
    }
    char* out_ = nullptr;
    char* err_ = nullptr;
    std::size_t outLength_ = 0;
    std::size_t errLength_ = 0;
};

// Exactly one line means non-empty, ending in '\n', with that newline the first one: "{}\n"
// passes, while "{}\n{}\n" fails because the first '\n' is at 2, not 5.
nlohmann::json parsedLine(const std::string& output, const char* command) {
    if (output.empty() || output.back() != '\n' || output.find('\n') != output.size() - 1)
        fuzz::fail(std::string(command) + " did not write exactly one line");
    try {
        return nlohmann::json::parse(output);
    } catch (const nlohmann::json::exception& error) {
        // fail never returns, so the catch needs no value after it.
        fuzz::fail(std::string(command) + " wrote JSON that does not parse: " + error.what());
    }
}

// Two hex digits per byte, read base 16: "41ff" gives 'A' then byte 0xff.
std::string bytesFromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

void checkListing(const std::string& path, const Invocation& invocation) {
    LoadedArchive archive;
    // The archive is opened here apart from the command, so the core's own records are what the
    // JSON is held against.
    const bool opened = openArchive(archive, path.c_str()) == ArchiveOpening::opened;
    CapturedStreams captured;
    Reporter reporter(captured.streams);
    const ExitStatus status = listArchives(invocation, EntryNames(), captured.streams, reporter);
    const std::string output = captured.output();
    // When the core cannot open the file, list must report it unusable and write nothing to
    // standard output.
    if (!opened) {
        if (status != ExitStatus::unusable || !output.empty()) fuzz::fail("an unreadable archive was listed");
        return;
    }
    const nlohmann::json listing = parsedLine(output, "list --json");
    const auto& entries = listing.at("entries");
    // JSON entries and directory records are matched by index, so the listing must keep the
    // directory's order and count.
    if (entries.size() != static_cast<std::size_t>(archive.entryCount)) fuzz::fail("list --json lost entries");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& record = entries[i];
        // nameBytes, when present, holds the name's bytes in hex; otherwise the plain name string
        // must equal the stored bytes.
        const std::string bytes = record.contains("nameBytes") ? bytesFromHex(record["nameBytes"].get<std::string>())
                                                               : record["name"].get<std::string>();
        if (bytes != entryName(archive.entries[i])) fuzz::fail("a name did not round-trip through list --json");
        if (record["size"] != archive.entries[i].size || record["offset"] != archive.entries[i].offset)
            fuzz::fail("list --json changed a record's numbers");
    }
    // Only an archive that opened is released; an unopened one returns early above.
    releaseArchive(archive);
}

void checkInfo(const Invocation& invocation) {
    CapturedStreams captured;
    Reporter reporter(captured.streams);
    const ExitStatus status = describeArchives(invocation, captured.streams, reporter);
    const std::string output = captured.output();
    // An unusable archive needs no JSON; any other status must give a report.
    if (status == ExitStatus::unusable) return;
    const nlohmann::json info = parsedLine(output, "info --json");
    const std::string spare = info.at("headerSpare").get<std::string>();
    // The spare field must be 8 lowercase hex digits, such as "0000abcd"; capitals or any other
    // length fail.
    if (spare.size() != 8 || spare.find_first_not_of("0123456789abcdef") != std::string::npos)
        fuzz::fail("info --json gave the header's spare field as " + spare);
    static const std::set<std::string> kinds = {"payload-past-end",   "payload-over-header",     "payload-over-directory",
                                                "payload-overlap",    "name-refused",            "name-without-nul",
                                                "same-name",          "payloads-shared",         "directory-past-end",
                                                "directory-spare-past-end"};
    for (const auto& problem : info.at("problems")) {
        if (!kinds.contains(problem.at("problem").get<std::string>())) fuzz::fail("info --json: a problem of no kind");
        if (!problem.at("text").is_string()) fuzz::fail("info --json: a problem without its text");
        const auto& numbers = problem.at("entries");
        // is_sorted accepts equal neighbours, so a number given twice in a row still passes.
        if (!std::is_sorted(numbers.begin(), numbers.end())) fuzz::fail("info --json: entries out of order");
    }
}

// Also checks that `test --json` gives one line per archive it could open.
void checkTestWritesNothing(const std::filesystem::path& folder, const Invocation& invocation) {
    CapturedStreams captured;
    Reporter reporter(captured.streams);
    const ExitStatus status = testArchives(invocation, EntryNames(), captured.streams, reporter);
    const std::string output = captured.output();
    if (status != ExitStatus::unusable) {
        const nlohmann::json report = parsedLine(output, "test --json");
        if (!report.at("problems").is_array()) fuzz::fail("test --json has no problem list");
        if (!report.at("sharing").is_number_unsigned()) fuzz::fail("test --json has no count of shared payloads");
    }
    std::size_t files = 0;
    // The iterator counts folders as well as files; input.dat is the only item the folder may
    // hold.
    for ([[maybe_unused]] const auto& file : std::filesystem::recursive_directory_iterator(folder)) ++files;
    if (files != 1) fuzz::fail("test wrote a file");
}

}  // namespace

// As for the extraction target: an entry may claim up to 4 GiB, and `test`
// takes room for it. Allocations above 64 MiB fail instead, as on a machine
// without the memory, and take the program's own path for that.
extern "C" const char* __asan_default_options() {
    // With allocator_may_return_null, an allocation over the cap returns null to the program
    // instead of ending the run with an ASan report.
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The path is worked out once per process; the folder is emptied for every input so that the
    // file count in the test check sees only this input.
    static const std::filesystem::path folder = fuzz::processFolder() / "reports";
    fuzz::makeEmptyFolder(folder);
    const std::string path = (folder / "input.dat").string();
    fixture::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));

    Invocation invocation;
    invocation.archives = {path};
    // The one invocation, with JSON on, serves list, info and test alike.
    invocation.json = true;
    checkListing(path, invocation);
    checkInfo(invocation);
    // Test runs last so that its file count also covers anything list or info may have written.
    checkTestWritesNothing(folder, invocation);
    return 0;
}
