// What every POSIX writer of files does: turn the file-size limit into a
// failed write.
#pragma once

#include "platform/output_files.h"

namespace platform {

// A write past the file-size limit (ulimit -f) would otherwise end the
// process with SIGXFSZ; ignored, the write fails and is reported like a full disk.
void letOversizedWritesFail();

}  // namespace platform
