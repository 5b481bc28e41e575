// What every POSIX writer of extracted files does: tell the archive apart
// from other files, and turn the file-size limit into a failed write.
#pragma once

#include <sys/stat.h>

#include "platform/output_files.h"

namespace platform {

// True when `status` is that of the file `archive` identifies.
bool isTheArchive(const struct stat& status, const FileIdentity& archive);

// A write past the file-size limit (ulimit -f) would otherwise end the
// process with SIGXFSZ; ignored, the write fails and is reported like a full disk.
void letOversizedWritesFail();

}  // namespace platform
