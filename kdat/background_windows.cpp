// Windows mounts nothing, so nothing goes into the background.
#include "kdat/background.h"

bool goIntoBackground(const std::function<void()>&) {
    return false;
}
