// The runtime hands main the command line in the ANSI code page, with '?'
// for every character the code page lacks. Its UTF-16 form is split into
// arguments by the runtime's own rules (quotes and backslashes), as main's
// were, through msvcrt's __wgetmainargs; main's own are the fallback.
#include "kdat/program_arguments.h"

#include "platform/windows_text.h"

// The runtime expands no wildcard in any argument: kdat expands those of
// the archive operands alone, and an entry's glob must reach it as typed.
extern "C" {
int _dowildcard = 0;
}

namespace {

struct RuntimeStartupInfo {
    int newMode;
};

}  // namespace

extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                              RuntimeStartupInfo* startupInfo);

std::vector<std::string> programArguments(int argc, const char* const* argv) {
    int count = 0;
    wchar_t** arguments = nullptr;
    wchar_t** environment = nullptr;
    RuntimeStartupInfo startupInfo{0};
    std::vector<std::string> texts;
    if (__wgetmainargs(&count, &arguments, &environment, 0, &startupInfo) >= 0 && arguments) {
        for (int i = 1; i < count && arguments[i]; ++i) texts.push_back(platform::hostText(arguments[i]));
        return texts;
    }
    for (int i = 1; i < argc && argv[i]; ++i) texts.push_back(platform::hostText(platform::displayedText(argv[i], CP_ACP)));
    return texts;
}
