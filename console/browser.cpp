/*
 * Runs the archive browser: it prints a page, reads one key, and then scrolls, extracts or
 * prompts, until Escape or no key arrives.
 */
#include "console/browser.h"

#include "console/archive_record.h"
#include "console/extraction_commands.h"
#include "console/listing.h"
#include "console/prompt.h"
#include "platform/console_input.h"

namespace {

void actOnKey(int code) {
    switch (code) {
    case kKeyPageUp: firstRow = rowAfterPageUp(firstRow); break;
    case kKeyPageDown: firstRow = rowAfterPageDown(firstRow, archiveState.entryCount); break;
    case kKeyExtractAll: extractAll(); break;
    case kKeyExtractOne: promptForEntry(); break;
    default: break;  // every other key only shows the page again
    }
}

}  // namespace

void browseArchive() {
    for (;;) {
        printPage();
        const int code = platform::readConsoleKey();
        // Having no key to read ends browsing as Escape does, so closed input cannot keep the loop
        // going.
        if (code == kKeyEscape || code == platform::kNoConsoleKey) return;
        actOnKey(code);
    }
}
