// What a kdat command tells about its run: the exit status it has reached,
// and its error lines, each one line on standard error beginning "kdat: ".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "kdat/command_streams.h"

class ProgressLine;

// The exit status; a run ends with the highest it met.
enum class ExitStatus : int {
    success = 0,
    problem = 1,   // the command ran to its end, but an entry failed or a problem was found
    unusable = 2,  // a usage error, or an archive that could not be read at all
};

// The one writer of kdat's lines on standard error. Each line is masked as
// a whole, so no text taken from the command line, the archive or the host
// reaches the terminal with its control bytes. Standard output is flushed
// before each line, so that when both go to one pipe or file the lines keep
// their place among the output they were written after.
class Reporter {
public:
    explicit Reporter(CommandStreams streams) : output_(streams.out), errors_(streams.err) {}

    // A progress line to clear before any error line, or null.
    void showProgressOn(ProgressLine* progress) { progress_ = progress; }

    // `archive` is a path of the host's, shown in the lines' form (see line_text.h).
    void archiveError(std::string_view archive, std::string_view reason, ExitStatus status = ExitStatus::unusable);
    // `number` counts from 1, as listings show it; `shownName` is masked already.
    void entryError(std::string_view archive, std::int64_t number, std::string_view shownName,
                    std::string_view reason, ExitStatus status = ExitStatus::problem);
    void error(std::string_view text, ExitStatus status);
    // A line that leaves the exit status as it is.
    void warning(std::string_view text);
    // Output that never arrived (a full disk, a closed pipe) is a failure too,
    // told once however many writes found it, with the system's reason for
    // the errno value `error` (none for 0).
    void outputFailed(int error);

    void raise(ExitStatus status);
    ExitStatus status() const { return status_; }

private:
    void writeLine(std::string_view text);

    std::FILE* output_;
    std::FILE* errors_;
    ProgressLine* progress_ = nullptr;
    ExitStatus status_ = ExitStatus::success;
    bool outputFailureTold_ = false;
};

// "1 entry", "2 entries": the counts of the closing lines.
std::string counted(std::uint64_t count, std::string_view singular, std::string_view plural);
