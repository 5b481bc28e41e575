// kdat mount's way into the background, once the mount is ready: a process
// of its own serves the mount, and the command's process ends.
#pragma once

#include <functional>

// Starts the server. The command's own process ends here with status 0 once
// the server has started, as a daemon's starter does: without unwinding, as
// the mount it made, and all that goes with it, is the server's now. Just
// before it ends, it calls `serverStarted`, whose output is flushed then.
// Returns true in the server, whose standard input and output are then the
// null device and whose standard error is kept; false when no server could
// be started, in the command's process.
bool goIntoBackground(const std::function<void()>& serverStarted);
