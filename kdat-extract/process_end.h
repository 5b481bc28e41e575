// How a run that failed leaves: the one place the process is ended from.
#pragma once

// Ends the process with exit status 0, running the registered clean-ups;
// on Windows, in a console window of the program's own, once a key is
// pressed. kdat-extract links process_end_posix.cpp or _windows.cpp; a
// build that runs the program's code many times in one process (the unit
// tests, the fuzz targets) links one that hands control back instead.
[[noreturn]] void endProcess();
