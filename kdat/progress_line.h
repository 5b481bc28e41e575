// The progress of a long extraction, on one line of standard error rewritten
// in place: entries and bytes done of the total, the rate and the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kdat/command_streams.h"

class ProgressLine {
public:
    // A line on `streams.err` that shows nothing when `enabled` is false.
    // `streams.out` is flushed before each drawing, as before an error line.
    ProgressLine(CommandStreams streams, bool enabled) : output_(streams.out), stream_(streams.err), enabled_(enabled) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void start(std::uint64_t totalEntries, std::uint64_t totalBytes);
    // Totals learnt better on the way, the clock left running.
    void setTotals(std::uint64_t totalEntries, std::uint64_t totalBytes) {
        totalEntries_ = totalEntries;
        totalBytes_ = totalBytes;
    }
    // Redrawn at most a few times a second, however often it is told.
    void update(std::uint64_t entriesDone, std::uint64_t bytesDone);
    // Blanks the line and leaves the cursor at its start, so that the next
    // line written takes its place.
    void clear();

private:
    void draw(std::uint64_t entriesDone, std::uint64_t bytesDone);

    void writeText(const std::string& text);

    std::FILE* output_;
    std::FILE* stream_;
    bool enabled_;
    std::uint64_t totalEntries_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_;
    std::size_t shownWidth_ = 0;  // of the line on screen; 0 when none is
};
