#include "tests/support/throwing_process_end.h"

#include "console/process_end.h"

void endProcess() {
    throw fixture::RunEnded{};
}
