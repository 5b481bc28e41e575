/*
 * Starts a program through fork and execve with its three standard streams on pipes, then
 * exchanges data with it until both output pipes close or thirty seconds pass. runProgram builds
 * the argument and environment arrays before forking. becomeProgram sets up the child and never
 * returns. exchange feeds standard input and collects standard output and error into the
 * RunResult. waitpid then reaps the child, and its ending is decoded into exited and status.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace fixture {

namespace {

// This is the limit for one exchange; once it runs out the child gets SIGKILL, so the result shows
// that signal with exited false.
constexpr auto kPatience = std::chrono::seconds(30);

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe() {
    int ends[2];
    // Close-on-exec, so that no end leaks into the child but the ones it is given.
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    return {ends[0], ends[1]};
}

// The end is set to -1 after closing, so a second call, like those at the end of exchange, does
// nothing.
void closeEnd(int& end) {
    if (end >= 0) close(end);
    end = -1;
}

// NAME=value lines of this process, with `extra` replacing those of the same NAME.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> lines;
    for (char** line = environ; *line != nullptr; ++line) {
        const std::string text = *line;
        // The name keeps its '=', so an extra "HOME=/y" replaces "HOME=/x" but leaves "HOMEDIR=/z"
        // in place.
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : extra) replaced = replaced || added.starts_with(name);
        if (!replaced) lines.push_back(text);
    }
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
}

// The pointers point into `texts`, which must stay alive and unresized while they are used; the
// trailing null ends the array as execve expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void becomeProgram(const Pipe& input, const Pipe& output, const Pipe& error, const char* folder,
                                char* const* argv, char* const* envp, const RunOptions& options) {
    // The parent ignores it, and exec keeps ignored signals ignored.
    if (!options.ignoresBrokenPipe) signal(SIGPIPE, SIG_DFL);
    if (options.addressSpace) {
        const struct rlimit limit = {*options.addressSpace, *options.addressSpace};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    // The pipe ends carry O_CLOEXEC but their dup2 copies do not, so the exec closes every
    // original end and keeps just these three streams.
    if (dup2(input.read, STDIN_FILENO) < 0 || dup2(output.write, STDOUT_FILENO) < 0 ||
        dup2(error.write, STDERR_FILENO) < 0)
        _exit(127);
    if (folder != nullptr && chdir(folder) != 0) _exit(127);
    // execve searches no PATH, so `program` must be a path; after any failed step the status is
    // 127, the same as a program exiting with 127.
    execve(argv[0], argv, envp);
    _exit(127);
}

// Feeds `input` and drains both outputs together, so that neither side
// waits on a full pipe.
void exchange(Pipe& input, Pipe& output, Pipe& error, const RunOptions& options, RunResult& result, pid_t child) {
    const std::string& bytes = options.input;
    std::size_t fed = 0;
    // With no input the end is closed at once, so the program sees end of file on its first read.
    if (bytes.empty()) closeEnd(input.write);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    char buffer[65536];
    while (output.read >= 0 || error.read >= 0) {
        // An end already closed is -1, which poll skips, so finished streams stay in the array
        // without being watched.
        struct pollfd requests[3] = {{output.read, POLLIN, 0}, {error.read, POLLIN, 0}, {input.write, POLLOUT, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(child, SIGKILL);
            break;
        }
        if (poll(requests, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            Pipe& source = i == 0 ? output : error;
            if (source.read < 0 || requests[i].revents == 0) continue;
            // At most one buffer is read per stream each round; a zero read or an error other than
            // EINTR closes that stream, and the loop ends once both are closed.
            const ssize_t got = read(source.read, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                closeEnd(source.read);
        }
        // For example, with outputWanted 10 and 4096 bytes read, out is cut to 10 and the pipe
        // closed, so the program's later writes meet a broken pipe.
        if (options.outputWanted && result.out.size() >= *options.outputWanted) {
            result.out.resize(*options.outputWanted);
            closeEnd(output.read);
        }
        if (input.write >= 0 && requests[2].revents != 0) {
            // The end is non-blocking, so a full pipe gives EAGAIN and the loop goes back to
            // draining the outputs instead of stalling.
            const ssize_t put = write(input.write, bytes.data() + fed, bytes.size() - fed);
            if (put > 0) fed += static_cast<std::size_t>(put);
            if (fed == bytes.size() || (put < 0 && errno != EINTR && errno != EAGAIN)) closeEnd(input.write);
        }
    }
    closeEnd(input.write);
    closeEnd(output.read);
    closeEnd(error.read);
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<std::string> argvTexts = {program};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = environmentWith(options.environment);
    const std::vector<char*> argv = pointersTo(argvTexts);
    const std::vector<char*> envp = pointersTo(environment);
    const char* folder = options.workFolder.empty() ? nullptr : options.workFolder.c_str();

    signal(SIGPIPE, SIG_IGN);  // a program that ends without reading all its input
    Pipe input = makePipe();
    Pipe output = makePipe();
    Pipe error = makePipe();
    fcntl(input.write, F_SETFL, O_NONBLOCK);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) becomeProgram(input, output, error, folder, argv.data(), envp.data(), options);
    // The parent drops the child's ends; with output.write still open here, the output pipes would
    // never reach end of file.
    closeEnd(input.read);
    closeEnd(output.write);
    closeEnd(error.write);

    RunResult result;
    exchange(input, output, error, options, result, child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    // Without WUNTRACED, waitpid returns only for a child that has ended, so not exited means
    // ended by a signal.
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return result;
}

std::string kdatPath() { return KDAT_BINARY; }

}  // namespace fixture
