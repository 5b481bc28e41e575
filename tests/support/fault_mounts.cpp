/*
 * Builds the failing file systems by running shell commands through std::system and popen, with
 * success read from each command's exit status. SmallDisk mounts a tmpfs of a given size and can
 * remount it read-only. FailingDisk makes an ext4 image with truncate and mkfs.ext4, attaches it
 * to the loop device losetup picks, and mounts that device. A constructor stops at the first step
 * that fails, records why in why_ and leaves mounted_ false, and a destructor undoes only the
 * steps that succeeded.
 */
#include "tests/support/fault_mounts.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fixture {

namespace {

// Runs a shell command quietly; true when it succeeded.
bool run(const std::string& command) {
    // Both output streams go to /dev/null, so only the exit status is seen; any nonzero status
    // counts as failure.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns the first line it printed, or "" on failure.
std::string firstLineOf(const std::string& command) {
    // pclose is the deleter, so the pipe is closed on every return below.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
    if (!pipe) return "";
    // Only the first 255 characters of the line fit; a longer line comes back cut short.
    char line[256] = {};
    if (!std::fgets(line, sizeof line, pipe.get())) return "";
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string quoted(const std::filesystem::path& path) {
    // Single quotes keep a path with spaces in it as one shell word.
    return "'" + path.string() + "'";
}

}  // namespace

SmallDisk::SmallDisk(const std::filesystem::path& mountPoint, std::uint64_t bytes) : mountPoint_(mountPoint) {
    std::filesystem::create_directories(mountPoint_);
    mounted_ = run("mount -t tmpfs -o size=" + std::to_string(bytes) + " kdat-test " + quoted(mountPoint_));
    if (!mounted_) why_ = "cannot mount a tmpfs here (needs root)";
}

SmallDisk::~SmallDisk() {
    if (mounted_) run("umount " + quoted(mountPoint_));
}

bool SmallDisk::makeReadOnly() {
    return mounted_ && run("mount -o remount,ro " + quoted(mountPoint_));
}

FailingDisk::FailingDisk(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
                         std::uint64_t bytes)
    : image_(image), mountPoint_(mountPoint) {
    std::filesystem::create_directories(mountPoint_);
    // truncate makes the image file of `bytes`, and -F lets mkfs.ext4 format a plain file rather
    // than a device.
    if (!run("truncate -s " + std::to_string(bytes) + " " + quoted(image_) + " && mkfs.ext4 -q -F " + quoted(image_))) {
        why_ = "cannot make an ext4 image (mkfs.ext4)";
        return;
    }
    // losetup -f --show takes a free loop device and prints its name, which remount, cutTo and the
    // destructor all use.
    device_ = firstLineOf("losetup -f --show " + quoted(image_));
    if (device_.empty()) {
        why_ = "no loop device to attach the image to (needs root)";
        return;
    }
    mounted_ = run("mount " + device_ + " " + quoted(mountPoint_));
    if (!mounted_) why_ = "cannot mount the image (needs root)";
}

FailingDisk::~FailingDisk() {
    if (mounted_) run("umount " + quoted(mountPoint_));
    if (!device_.empty()) run("losetup -d " + device_);
}

bool FailingDisk::remount() {
    // mounted_ follows the outcome, so after a failed remount the destructor does not try to
    // unmount.
    mounted_ = run("umount " + quoted(mountPoint_)) && run("mount " + device_ + " " + quoted(mountPoint_));
    return mounted_;
}

bool FailingDisk::cutTo(std::uint64_t bytes) {
    // losetup -c makes the loop device take the image's new size, so the cut is seen on the device
    // and not only in the file.
    return run("truncate -s " + std::to_string(bytes) + " " + quoted(image_) + " && losetup -c " + device_);
}

}  // namespace fixture
