// Windows mounts nothing, so nothing goes into the background.
#include "kdat/background.h"

BackgroundSide goIntoBackground() {
    return BackgroundSide::failed;
}
