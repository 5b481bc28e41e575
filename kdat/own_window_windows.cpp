// The key is read from the console itself, whatever standard input is.
#include <conio.h>

#include <cstdio>

#include "kdat/own_window.h"

void waitForKeyBeforeClosing(CommandStreams streams) {
    std::fputs("\nPress any key to close this window.\n", streams.out);
    std::fflush(streams.out);
    _getch();
}
