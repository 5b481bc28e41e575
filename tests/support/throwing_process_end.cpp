/*
 * Ends a run by throwing fixture::RunEnded, which runUntilEnd catches.
 */
#include "tests/support/throwing_process_end.h"

#include "kdat-extract/process_end.h"

void endProcess() {
    throw fixture::RunEnded{};
}
