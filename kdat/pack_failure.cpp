/*
 * Turns a pack outcome into one error line. A limit or write failure names the archive, and a
 * read, change or unpackable failure names the packed file.
 */
#include "kdat/pack_failure.h"

std::string packFailureLine(PackOutcome outcome, const std::string& archive, const std::string& shownPath,
                            const std::string& hostWords, int level) {
    switch (outcome) {
    case PackOutcome::done: break;
    case PackOutcome::pastTheLimit: return archive + ": would grow past 4 GiB, the most an archive can hold";
    case PackOutcome::readFailed: return shownPath + ": cannot read" + (hostWords.empty() ? "" : ": " + hostWords);
    case PackOutcome::changed: return shownPath + ": changed while being packed";
    case PackOutcome::writeFailed: return archive + ": cannot write: " + hostWords;
    case PackOutcome::badLevel: return "zlib cannot deflate at level " + std::to_string(level);
    case PackOutcome::notPackable: return shownPath + ": cannot be an entry";
    }
    // Reached only for done, which breaks out of the switch.
    return {};
}
