// The current drive and folder on Windows, through the runtime library's
// drive functions.
#include "platform/current_folder.h"

#include <direct.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/text_buffer.h"

namespace platform {

const char kFolderSeparator = '\\';

namespace {

// The drive whose current folder copyCurrentFolder reads: the one the last
// enterFolder made current, or 0 (the current drive) for a network path.
int currentDrive = 0;

bool startsWithDrive(const char* path) {
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Drive A is 1, whether the letter is written in upper or lower case.
int driveNumber(char letter) {
    return std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1;
}

}  // namespace

bool enterFolder(const char* folder) {
    if (!startsWithDrive(folder)) {
        // A network path (\\server\share\...) has no drive to make current.
        currentDrive = 0;
        return folder[0] != '\0' && _chdir(folder) == 0;
    }
    if (_chdrive(driveNumber(folder[0])) != 0) return false;
    currentDrive = driveNumber(folder[0]);
    // "C:" alone is the root of the drive, not the folder last current on it.
    const char* withoutDrive = folder[2] != '\0' ? folder + 2 : "\\";
    return _chdir(withoutDrive) == 0;
}

bool copyCurrentFolder(char* buffer, std::size_t capacity) {
    // Read whole first, so a path that does not fit leaves the buffer as it was.
    const std::unique_ptr<char, decltype(&std::free)> current(_getdcwd(currentDrive, nullptr, 0), &std::free);
    if (!current || std::char_traits<char>::length(current.get()) >= capacity) return false;
    return copyText(buffer, capacity, current.get());
}

bool makeFolder(const char* name) {
    return _mkdir(name) == 0;
}

}  // namespace platform
