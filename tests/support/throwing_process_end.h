// An end of a failed run that hands control back to the caller, for builds
// that run the program's code many times in one process: the unit tests and
// the fuzz targets link it in place of the real end of the process.
#pragma once

namespace fixture {

// Thrown where kdat-extract would end the process, once fatalStop has closed
// the archive and released everything.
struct RunEnded {};

// Runs `step`; false when the program ended the run (a failure it reported).
template <typename Step>
bool runUntilEnd(Step step) {
    try {
        step();
        return true;
    } catch (const RunEnded&) {
        return false;
    }
}

}  // namespace fixture
