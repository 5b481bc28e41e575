#include "kdat/background.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Standard input and output on the null device: the terminal or pipe kdat
// was started with is the caller's again once the command returns.
// Standard error stays, for the lines about entries that fail to read.
void leaveStandardStreams() {
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0) return;
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    if (nothing > STDERR_FILENO) close(nothing);
}

void startServing(int started) {
    setsid();
    // The server keeps no folder busy, so that the one it started in can be unmounted.
    if (chdir("/") != 0) {
        // Nothing depends on the folder: paths were all taken before.
    }
    leaveStandardStreams();
    const char ready = 1;
    while (write(started, &ready, 1) < 0 && errno == EINTR) {
    }
    close(started);
}

}  // namespace

bool goIntoBackground(const std::function<void()>& serverStarted) {
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) return false;
    const pid_t server = fork();
    if (server < 0) {
        close(started[0]);
        close(started[1]);
        return false;
    }
    if (server == 0) {
        close(started[0]);
        startServing(started[1]);
        return true;
    }
    close(started[1]);
    char ready = 0;
    ssize_t got = 0;
    while ((got = read(started[0], &ready, 1)) < 0 && errno == EINTR) {
    }
    close(started[0]);
    if (got == 1) {
        if (serverStarted) serverStarted();
        std::fflush(nullptr);
        _exit(0);
    }
    waitpid(server, nullptr, 0);
    return false;
}
