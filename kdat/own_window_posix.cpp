#include "kdat/own_window.h"

// Never reached: a terminal belongs to the shell that started kdat, and
// outlives it.
void waitForKeyBeforeClosing(CommandStreams) {
}
