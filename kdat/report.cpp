/*
 * Formats kdat's error and warning lines and keeps the highest exit status met. Every line goes
 * through writeLine, which clears any progress line, flushes standard output, masks the text and
 * writes it after "kdat: ".
 */
#include "kdat/report.h"

#include <system_error>

#include "names/terminal_text.h"
#include "kdat/line_text.h"
#include "kdat/progress_line.h"
#include "platform/standard_streams.h"

void Reporter::archiveError(std::string_view archive, std::string_view reason, ExitStatus status) {
    error(pathInLine(archive) + ": " + std::string(reason), status);
}

void Reporter::entryError(std::string_view archive, std::int64_t number, std::string_view shownName,
                          std::string_view reason, ExitStatus status) {
    // For archive a.dat and entry 3 named x.txt, this gives "a.dat: #3 x.txt: reason".
    error(pathInLine(archive) + ": #" + std::to_string(number) + " " + std::string(shownName) + ": " +
              std::string(reason),
          status);
}

void Reporter::error(std::string_view text, ExitStatus status) {
    writeLine(text);
    raise(status);
}

void Reporter::warning(std::string_view text) {
    writeLine("warning: " + std::string(text));
}

void Reporter::outputFailed(int error) {
    raise(ExitStatus::problem);
    // The status is raised on every failure, but the line is written only the first time.
    if (outputFailureTold_) return;
    outputFailureTold_ = true;
    const std::string reason = error != 0 ? ": " + std::generic_category().message(error) : std::string();
    writeLine("cannot write to standard output" + reason);
}

void Reporter::raise(ExitStatus status) {
    // Only raised, never lowered: once it is 2, a later success or problem leaves it at 2.
    if (status > status_) status_ = status;
}

void Reporter::writeLine(std::string_view text) {
    if (progress_) progress_->clear();
    // A failure here is the output's own, found and told by whoever wrote it.
    std::fflush(output_);
    const std::string line = "kdat: " + terminalSafe(text) + "\n";
    platform::writeText(errors_, line, lineForm());
    std::fflush(errors_);
}

std::string counted(std::uint64_t count, std::string_view singular, std::string_view plural) {
    // Zero takes the plural: "0 entries".
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}
