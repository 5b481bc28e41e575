// In a console window of its own (started from Explorer) the window would
// close with the failure's line on it, unread: the end waits for a key first.
#include "kdat-extract/process_end.h"

#include <cstdlib>

#include "kdat-extract/console_keys.h"
#include "platform/console_window.h"

void endProcess() {
    if (platform::ownsConsoleWindow()) readConsoleKey();
    std::exit(EXIT_SUCCESS);
}
