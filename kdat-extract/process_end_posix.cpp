#include "kdat-extract/process_end.h"

#include <cstdlib>

void endProcess() {
    std::exit(EXIT_SUCCESS);
}
