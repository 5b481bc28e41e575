// The prompt's number read is the same on every host: standard input through
// stdio, one line per answer.
#include "kdat-extract/prompt.h"

#include <cstdio>

#include "kdat-extract/archive_record.h"
#include "kdat-extract/extraction_commands.h"
#include "kdat-extract/messages.h"
#include "kdat-extract/number_reader.h"

bool readFileNumber(std::int32_t& number) {
    static NumberInput standardInput{stdin};
    const std::optional<std::int32_t> answer = readNumber(standardInput);
    if (answer) number = *answer;
    return answer.has_value();
}

void promptForEntry() {
    std::printf(kWhichFileNumber);
    // The answer is typed on the prompt's line, so the prompt must show first.
    std::fflush(stdout);
    std::int32_t number = 0;
    if (!readFileNumber(number) || number < 1 || number > archiveState.entryCount) {
        std::printf(kIllegalFileNumber);
        return;
    }
    startCommand();
    extractEntry(number - 1);
}
