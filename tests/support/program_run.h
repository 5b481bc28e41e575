// Runs a program as a script would: arguments in; no terminal anywhere, its
// standard input a pipe fed from a string; standard output, standard error
// and the way it ended out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixture {

struct RunOptions {
    std::string input;                     // the bytes on standard input, then its end
    std::string workFolder;                // empty: this process's current folder
    std::vector<std::string> environment;  // NAME=value set on top of this process's environment
    // Standard output is read up to this many bytes, and then its pipe is
    // closed, as `head -c N` does.
    std::optional<std::size_t> outputWanted;
    bool ignoresBrokenPipe = false;               // the program starts with SIGPIPE ignored
    std::optional<std::uint64_t> addressSpace;    // bytes: a limit on the program's memory (RLIMIT_AS)
};

struct RunResult {
    bool exited = false;  // false: ended by a signal
    int status = -1;      // exit status, or the signal's number
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` (argv[1] on) and waits for its end. A run
// that takes longer than half a minute is killed, and shows as SIGKILL.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// The kdat binary built beside these tests.
std::string kdatPath();

}  // namespace fixture
