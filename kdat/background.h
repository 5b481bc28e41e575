// kdat mount's way into the background, once the mount is ready: the
// command's process ends, and a process of its own serves the mount.
#pragma once

enum class BackgroundSide {
    server,   // the new process: it goes on, standard error kept, input and output on the null device
    starter,  // the command's own process, told that the server has started
    failed,   // no server: none could be made, or it ended before it started
};

BackgroundSide goIntoBackground();
