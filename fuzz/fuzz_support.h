// What the fuzz targets share: a scratch folder per input, a way back to the
// current folder, and a check that stops the fuzzer. A failed run throws back
// to the target (tests/support/throwing_process_end.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// The program prints a line for everything it does; at thousands of inputs a
// second those lines would only slow the fuzzer down.
void silenceStandardOutput();

// A folder of this process's own below the temporary folder ($TMPDIR), made
// at the first call. libFuzzer ends the process without running clean-ups,
// so fuzz/run.sh gives every run a TMPDIR of its own and removes it after.
const std::filesystem::path& processFolder();

// Empties `folder` and makes it again.
void makeEmptyFolder(const std::filesystem::path& folder);

// Makes the current folder what it was at construction again, whatever the
// program's extraction did to it in between.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper();
    ~CurrentFolderKeeper();
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    int folder_;
};

// An archive of one entry, "payload.bin", whose payload is `payload` as it
// stands: its bytes when stored, its zlib stream otherwise, however broken;
// its record says `size`.
std::string oneEntryArchive(bool stored, const std::string& payload, std::uint32_t size);

// Reports a broken property on standard error and aborts, which libFuzzer
// records as a crash with the input that caused it.
[[noreturn]] void fail(const std::string& what);

}  // namespace fuzz
