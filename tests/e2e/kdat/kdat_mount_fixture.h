// What kdat mount's end-to-end tests share: kdat serving in the foreground,
// unmounted and waited for whatever a test did, and a fixture that skips
// its tests where no mount can be made, unless KDAT_REQUIRE_MOUNT=1 asks
// them to fail.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {

using namespace std::chrono_literals;

inline constexpr char kFusermount[] = "fusermount3";

// /proc/mounts writes a blank, a tab, a line end and '\' in a path as
// three octal digits after a '\'.
inline std::string unescapedMountPath(const std::string& field) {
    std::string path;
    for (std::size_t at = 0; at < field.size(); ++at) {
        const std::string digits = field.substr(at + 1, 3);
        if (field[at] == '\\' && digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
            path += static_cast<char>(std::stoi(digits, nullptr, 8));
            at += 3;
        } else {
            path += field[at];
        }
    }
    return path;
}

inline bool isMounted(const std::string& mountPoint) {
    std::ifstream mounts("/proc/mounts");
    std::string device, where, rest;
    while (mounts >> device >> where && std::getline(mounts, rest))
        if (unescapedMountPath(where) == mountPoint) return true;
    return false;
}

inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 10s) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

inline RunResult unmount(const std::string& mountPoint) {
    return fixture::runProgram("/bin/sh", {"-c", std::string(kFusermount) + " -u \"$0\"", mountPoint});
}

// `kdat mount -f ...` started and left serving, its standard error in a
// file, its standard output in another or on the null device. It is
// unmounted and waited for when it goes, whatever the test did.
class ServingKdat {
public:
    ServingKdat(const std::vector<std::string>& arguments, const std::string& workFolder, const std::string& errors,
                std::string mountPoint, const std::string& output = "/dev/null")
        : mountPoint_(std::move(mountPoint)) {
        std::vector<std::string> all = {fixture::kdatPath(), "mount", "-f"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ != 0) return;
        const int nothing = open("/dev/null", O_RDWR);
        const int outputFile = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(workFolder.c_str()) != 0 || nothing < 0 || outputFile < 0 || errorFile < 0) _exit(126);
        dup2(nothing, 0);
        dup2(outputFile, 1);
        dup2(errorFile, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~ServingKdat() { finish(); }
    ServingKdat(const ServingKdat&) = delete;
    ServingKdat& operator=(const ServingKdat&) = delete;

    pid_t pid() const { return pid_; }

    // True once the mount is there; false when the server ended first or took too long.
    bool ready() {
        return eventually([this] { return isMounted(mountPoint_) || ended(); }) && isMounted(mountPoint_);
    }

    // Waits for the server's end, within ten seconds, else kills it; its exit status, or -signal.
    int wait() {
        if (!status_) eventually([this] { return ended(); });
        if (!status_) {
            kill(pid_, SIGKILL);
            int raw = 0;
            waitpid(pid_, &raw, 0);
            status_ = -SIGKILL;
        }
        return *status_;
    }

    // Unmounts (if still mounted) and waits for the server's end.
    int finish() {
        if (pid_ <= 0) return -1;
        if (isMounted(mountPoint_)) unmount(mountPoint_);
        const int status = wait();
        // A server that died leaves its mount behind, unreachable: take it down all the same.
        if (isMounted(mountPoint_)) fixture::runProgram("/bin/umount", {"-l", mountPoint_});
        return status;
    }

private:
    bool ended() {
        if (status_) return true;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        return true;
    }

    std::string mountPoint_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class KdatMount : public KdatTest {
protected:
    void SetUp() override {
        KdatTest::SetUp();
        static const std::string whyNot = whyNoMount();
        if (whyNot.empty()) return;
        const char* required = std::getenv("KDAT_REQUIRE_MOUNT");
        if (required && std::string(required) == "1") FAIL() << "no mount can be made here: " << whyNot;
        GTEST_SKIP() << "no mount can be made here: " << whyNot;
    }

    // Empty when this machine lets kdat mount a tiny archive.
    std::string whyNoMount() {
        if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened";
        writeArchive({{"probe", "probe"}}, {}, "probe.dat");
        ServingKdat probe({"probe.dat", "probe"}, pathOf(""), pathOf("probe.err"), makeMountPoint("probe"));
        if (!probe.ready()) {
            probe.finish();
            return "kdat mount did not mount: " + fixture::readFile(pathOf("probe.err"));
        }
        return probe.finish() == 0 ? "" : "kdat mount did not end cleanly";
    }

    std::string makeMountPoint(const std::string& relative = "mnt") {
        fs::create_directories(pathOf(relative));
        return fs::canonical(pathOf(relative)).string();
    }

    // Serves `archive` on the folder "mnt", with `options` before the operands.
    std::unique_ptr<ServingKdat> mount(const std::string& archive, std::vector<std::string> options = {}) {
        mountPoint_ = makeMountPoint();
        options.push_back(archive);
        options.push_back(mountPoint_);
        auto serving = std::make_unique<ServingKdat>(options, pathOf(""), pathOf("mount.err"), mountPoint_);
        EXPECT_TRUE(serving->ready()) << fixture::readFile(pathOf("mount.err"));
        return serving;
    }

    std::string mounted(const std::string& path) const { return mountPoint_ + "/" + path; }
    std::vector<std::string> errorLines() const { return linesOf(fixture::readFile(pathOf("mount.err"))); }

    std::string mountPoint_;
};

}  // namespace kdat_e2e
