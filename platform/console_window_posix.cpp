/*
 * Answers for a POSIX host, which never gives the program a console window.
 */
#include "platform/console_window.h"

namespace platform {

bool ownsConsoleWindow() {
    return false;
}

}  // namespace platform
