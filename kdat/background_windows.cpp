// Windows mounts nothing, so nothing goes into the background.
#include "kdat/background.h"

bool goIntoBackground() {
    return false;
}
