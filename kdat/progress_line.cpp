/*
 * Draws an extraction's progress on standard error as one line that a carriage return rewrites in
 * place. start sets the totals and the clock, and update throttles drawing to once per 100 ms.
 * draw builds the text with the rate and the time left. clear blanks the line so that other text
 * can take its place, and each write flushes standard output first.
 */
#include "kdat/progress_line.h"

#include <algorithm>
#include <string>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string inMebibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

std::string asDuration(double seconds) {
    // Rounds to whole seconds and shows minutes:seconds: 125.6 s becomes 126, shown as 2:06.
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

}  // namespace

void ProgressLine::start(std::uint64_t totalEntries, std::uint64_t totalBytes) {
    totalEntries_ = totalEntries;
    totalBytes_ = totalBytes;
    started_ = std::chrono::steady_clock::now();
    // Set one interval back so that the first update draws at once.
    lastDrawn_ = started_ - kRedrawInterval;
}

void ProgressLine::update(std::uint64_t entriesDone, std::uint64_t bytesDone) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Calls inside the interval are dropped; the next call after it shows the latest counts.
    if (now - lastDrawn_ < kRedrawInterval) return;
    lastDrawn_ = now;
    draw(entriesDone, bytesDone);
}

void ProgressLine::draw(std::uint64_t entriesDone, std::uint64_t bytesDone) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // With no time passed or no bytes done, the rate is 0 and the time left is shown as "?".
    const double rate = seconds > 0 ? static_cast<double>(bytesDone) / seconds : 0;
    const std::string left =
        rate > 0 ? asDuration(static_cast<double>(totalBytes_ - std::min(bytesDone, totalBytes_)) / rate) : "?";
    std::string line = std::to_string(entriesDone) + "/" + std::to_string(totalEntries_) + " entries, " +
                       inMebibytes(static_cast<double>(bytesDone)) + " of " +
                       inMebibytes(static_cast<double>(totalBytes_)) + ", " + inMebibytes(rate) + "/s, " + left +
                       " left";
    // Padded over what the last one showed: no terminal escape is needed,
    // so a Windows console shows it as well.
    const std::size_t width = line.size();
    if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
    writeText("\r" + line);
    shownWidth_ = width;
}

void ProgressLine::clear() {
    if (shownWidth_ == 0) return;
    // Two more than the shown width: a carriage return at each end frames spaces that cover the
    // whole line, and the cursor ends at its start. A width of 10 gives 12 characters.
    std::string blank(shownWidth_ + 2, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    writeText(blank);
    shownWidth_ = 0;
}

// With both streams on one pipe or file, the line follows the output
// written before it, not the other way round.
void ProgressLine::writeText(const std::string& text) {
    std::fflush(output_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
}
