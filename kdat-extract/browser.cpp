/*
 * Prints the current page and acts on one key, over and over, until Escape: the page keys move
 * firstRow, Space extracts every entry, and Enter asks for one.
 */
#include "kdat-extract/browser.h"

#include "kdat-extract/archive_record.h"
#include "kdat-extract/extraction_commands.h"
#include "kdat-extract/listing.h"
#include "kdat-extract/prompt.h"
#include "kdat-extract/console_keys.h"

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
        const int code = readConsoleKey();
        // kNoConsoleKey ends the loop as Escape does; without this, a console that gives no more
        // keys would print page after page without waiting.
        if (code == kKeyEscape || code == kNoConsoleKey) return;
        actOnKey(code);
    }
}
