/*
 * Builds kdat's command line with CLI11 from the kCommands table, reads the arguments into one
 * Invocation, and turns every parse failure into a single usage line. readCommandLine registers
 * each subcommand through addCommand, and every option of every subcommand writes into fields of
 * that same Invocation. After parsing, it finds which subcommand ran and checks what CLI11 cannot:
 * mount's trailing MOUNTPOINT, -u's limits, clashing options, and missing cat or stack operands.
 * It then gathers every command's operands into invocation.archives. spellEntryArgumentsIn is a
 * separate later step that respells cat's entries and the -i and -x globs in the name form the
 * caller chooses.
 */
#include "kdat/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kdat/archive_wildcards.h"
#include "kdat/line_text.h"
#include "platform/ascii_case.h"
#include "platform/standard_streams.h"

namespace {

// Usage shown with a usage error when no subcommand was recognised; each command's own usage comes
// from its kCommands row instead.
constexpr char kCommandsUsage[] = "kdat list|info|test|extract|cat|create|diff|update|mount|conflicts [OPTIONS] ARCHIVE... (kdat --help tells more)";

// One row per subcommand: the enum value handed on in Invocation, the word typed on the command
// line, the help summary, and the usage text appended to that command's usage errors.
struct CommandInfo {
    CommandName name;
    const char* word;
    const char* summary;
    const char* usage;
};

// readCommandLine registers the subcommands in this order and keeps pointers into this static
// array, so a row's address stays valid for the whole run.
constexpr CommandInfo kCommands[] = {
    {CommandName::list, "list", "List the entries of each archive",
     "kdat list [--json] [--sort name|size|packed|offset] [--human] [-i|--include GLOB]... "
     "[-x|--exclude GLOB]... [--name-encoding ENC] [--stack [--layers FILE] [--first-wins]] ARCHIVE..."},
    {CommandName::info, "info", "Describe each archive's header and directory, and its problems",
     "kdat info [--json] ARCHIVE..."},
    {CommandName::test, "test", "Check every entry of each archive, writing nothing",
     "kdat test [--json | -q|--quiet] [-j N] [--progress|--no-progress] [--name-encoding ENC] ARCHIVE..."},
    {CommandName::extract, "extract", "Extract the entries of each archive",
     "kdat extract [-C DIR] [-j N] [-k|--keep-existing] [-f|--force] [-i|--include GLOB]... [-x|--exclude GLOB]... "
     "[-q|--quiet] [--progress|--no-progress] [--name-encoding ENC] [--stack [--layers FILE] [--first-wins]] "
     "ARCHIVE..."},
    {CommandName::cat, "cat", "Write entries' bytes to standard output, one after the other",
     "kdat cat [-i|--include GLOB]... [-x|--exclude GLOB]... [--name-encoding ENC] ARCHIVE [ENTRY...]"},
    {CommandName::create, "create", "Pack files and folders into a new archive",
     "kdat create [-C DIR] [-j N] [-0..-9] [--store GLOB]... [-x|--exclude GLOB]... [--name-encoding ENC] "
     "[-f|--force] [--wait] [-q|--quiet] [--progress|--no-progress] ARCHIVE PATH..."},
    {CommandName::diff, "diff", "Tell which files differ between two archives or folders",
     "kdat diff [--json | -q|--quiet] [-c|--checksum] [-j N] [--name-encoding ENC] A B"},
    {CommandName::update, "update", "Bring an archive up to date with files and folders",
     "kdat update [-C DIR] [-x|--exclude GLOB]... [--delete] [-f|--force] [-n|--dry-run] [-c|--checksum] [--wait] "
     "[-0..-9] "
     "[--store GLOB]... "
     "[--name-encoding ENC] [-j N] [-q|--quiet] [--progress|--no-progress] ARCHIVE PATH..."},
    {CommandName::mount, "mount", "Show an archive's files, or a stack's, read-only, in a folder (Linux)",
     "kdat mount [-f|--foreground] [-q|--quiet] [--name-encoding ENC] [--cache-size MiB] [--layers FILE] "
     "[--first-wins] LAYER... MOUNTPOINT, or kdat mount -u|--unmount MOUNTPOINT"},
    {CommandName::conflicts, "conflicts", "Tell which names two or more layers of a stack hold, and which wins",
     "kdat conflicts [--json | -q|--quiet] [-j N] [--layers FILE] [--first-wins] [--name-encoding ENC] LAYER..."},
};

// For the commands that read names from archives: names are converted from ENC to UTF-8. create
// and update register their own --name-encoding with the opposite direction in addPackingOptions.
void addNameEncoding(CLI::App& command, Invocation& invocation) {
    command.add_option("--name-encoding", invocation.nameEncoding,
                       "Convert names from ENC (any encoding iconv knows: CP1252, CP932, ...) to UTF-8")
        ->type_name("ENC");
}

// Used by info and test. The option binds a vector, so it takes every operand, and ->required()
// makes CLI11 reject a line that has none.
void addArchives(CLI::App& command, Invocation& invocation) {
    command.add_option("ARCHIVE", invocation.archives, "DAT archives, handled one after the other")->required();
}

// A stack's layers: archives and folders, in the order the game loads them.
constexpr char kLayersHelp[] =
    "DAT archives and folders, in the order the game loads them: a later one wins a name both hold";

// Shared by list, extract, mount and conflicts. Whether these two options are allowed without
// --stack is decided after parsing, in stackOperandsFault.
void addLayerListOptions(CLI::App& command, Invocation& invocation) {
    command.add_option("--layers", invocation.layersFile,
                       "Read layers from FILE first, one path a line (# comments; relative to FILE's folder)")
        ->type_name("FILE");
    command.add_flag("--first-wins", invocation.firstWins, "The first layer that holds a name wins it, not the last");
}

// list and extract: their ARCHIVE operands, one after the other or as one stack.
void addArchivesOrStack(CLI::App& command, Invocation& invocation) {
    // ARCHIVE is not marked required here, because with --stack the layers may come from --layers
    // alone; stackOperandsFault reports a missing operand instead.
    command.add_flag("--stack", invocation.stack,
                     "Take the ARCHIVEs (and folders) as one stack in load order: each name once, from the "
                     "last layer that holds it");
    addLayerListOptions(command, invocation);
    command.add_option("ARCHIVE", invocation.archives, "DAT archives, handled one after the other");
}

// allow_extra_args(false) makes each occurrence take exactly one GLOB, so in "-i a b" the b stays
// an operand. TakeAll keeps the values of every occurrence, in the order given, rather than only
// the last one.
void addRepeatedGlob(CLI::App& command, const char* names, std::vector<std::string>& globs, const std::string& help) {
    command.add_option(names, globs, help)
        ->type_name("GLOB")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// How every option's GLOB is read, told once in each command's help, under
// the first option that takes one.
constexpr char kGlobRule[] =
    "\nGLOB without '/' matches in any folder (*.bak, .git); with '/' from the top (data/*.ini); '/x' only at the top";

// -i and -x, alike for every command that takes them; `verb` is what the command does to an entry.
void addFilters(CLI::App& command, Invocation& invocation, const std::string& verb) {
    // The help text starts with the command's verb, for example "Extract only entries ...".
    // kGlobRule is appended only here, so each command's help explains the glob rule once.
    addRepeatedGlob(command, "-i,--include", invocation.includes,
                    verb + " only entries whose name matches GLOB; one that matches none is an error" + kGlobRule);
    addRepeatedGlob(command, "-x,--exclude", invocation.excludes, "Leave out entries whose name matches GLOB");
}

// Both flags set the same field. When neither is given, invocation.progress keeps the default that
// Invocation gives it.
void addProgressFlags(CLI::App& command, Invocation& invocation) {
    command.add_flag_callback("--progress", [&invocation] { invocation.progress = true; },
                              "Show a progress line on standard error, even when it is no terminal");
    command.add_flag_callback("--no-progress", [&invocation] { invocation.progress = false; },
                              "Never show the progress line");
}

// A value that fails is told as "option --jobs needs ..." (see reasonOf).
CLI::Validator threadCount() {
    // Parses the whole string as an unsigned number. "8" passes; "8x" fails because stop falls
    // short of end; "0" and "65" fail the range check; "" and "-1" fail inside from_chars itself.
    // An empty string returned means the value is accepted.
    return CLI::Validator(
        [](const std::string& value) -> std::string {
            unsigned count = 0;
            const char* end = value.data() + value.size();
            const auto [stop, error] = std::from_chars(value.data(), end, count);
            // The failure text starts with "needs" so that reasonOf can find ": needs " in CLI11's
            // error and reword it as "option ... needs ...".
            if (error == std::errc() && stop == end && count >= 1 && count <= 64) return {};
            return "needs a number from 1 to 64, not " + value;
        },
        "UINT in [1 - 64]");  // as CLI11's range showed it in the help
}

// `work` is what the threads do, for the help text.
void addThreads(CLI::App& command, Invocation& invocation, const std::string& work = "Read and inflate ahead") {
    // Every command that runs threads registers -j here, so the 1–64 check applies to all of them
    // alike.
    command.add_option("-j,--jobs", invocation.threads,
                       work + " on N threads (default: one per core, at most 8; 1: no other thread)")
        ->type_name("N")
        ->check(threadCount());
}

// What create and update share: where the files are, which are left out,
// how they are packed and named.
void addPackingOptions(CLI::App& command, Invocation& invocation, const std::string& threadsWork) {
    // Binds sourceFolder, which is separate from extract's -C, bound to destination.
    command.add_option("-C", invocation.sourceFolder,
                       "Take each PATH relative to DIR, keeping its folders in the entries' names")
        ->type_name("DIR");
    addThreads(command, invocation, threadsWork);
    // Registers ten flags, -0 through -9. The lambda captures level by value, so -3, for example,
    // always sets invocation.level to 3.
    for (int level = 0; level <= 9; ++level) {
        const std::string flag = "-" + std::to_string(level);
        // Only 0 and 6 get their own wording; any other level gets "Deflate at zlib's level N".
        const std::string help = level == 0   ? "Store every file as it is"
                                 : level == 6 ? "Deflate at zlib's level 6 (the default)"
                                              : "Deflate at zlib's level " + std::to_string(level);
        command.add_flag_callback(flag, [&invocation, level] { invocation.level = level; }, help);
    }
    addRepeatedGlob(command, "--store", invocation.storeGlobs,
                    std::string("Store files whose entry name matches GLOB as they are") + kGlobRule);
    addRepeatedGlob(command, "-x,--exclude", invocation.excludes,
                    "Leave out files and folders whose entry name matches GLOB; a folder left out is not entered");
    // Names are written rather than read here, so the conversion runs from UTF-8 to ENC, the
    // opposite of addNameEncoding.
    command.add_option("--name-encoding", invocation.nameEncoding,
                       "Convert names from UTF-8 to ENC (any encoding iconv knows: CP1252, CP932, ...)")
        ->type_name("ENC");
}

// Where the files of a PATH land, and the warnings that go with it.
constexpr char kPathHelp[] =
    "Files, and folders with everything beneath them, named from the folder's top or by the file's own name "
    "unless -C is given (a warning tells where that loses folders)";

// Shared by create and update, the two commands that write ARCHIVE.
void addWaitFlag(CLI::App& command, Invocation& invocation) {
    command.add_flag("--wait", invocation.wait,
                     "Wait for another kdat writing ARCHIVE to end, instead of refusing at once");
}

// create takes exactly one ARCHIVE and at least one PATH; both are marked required, so CLI11
// reports either one missing as a RequiredError.
void addCreateOptions(CLI::App& command, Invocation& invocation) {
    addPackingOptions(command, invocation, "Read and deflate ahead");
    command.add_flag("-f,--force", invocation.force,
                     "Replace ARCHIVE when it exists (the file a link leads to; its mode, owner and group kept)");
    addWaitFlag(command, invocation);
    command.add_flag("-q,--quiet", invocation.quiet, "Print no closing line");
    addProgressFlags(command, invocation);
    // Bound to singleArchive; readCommandLine later copies it into invocation.archives.
    command.add_option("ARCHIVE", invocation.singleArchive, "The archive to write")->required();
    command.add_option("PATH", invocation.paths, kPathHelp)->required();
}

// Shared by update and diff.
void addChecksumFlag(CLI::App& command, Invocation& invocation) {
    command.add_flag("-c,--checksum", invocation.checksum,
                     "Read every file, even one the stat cache holds unchanged since an earlier run");
}

// update packs like create, so it reuses addPackingOptions; only the help wording for -j differs.
void addUpdateOptions(CLI::App& command, Invocation& invocation) {
    addPackingOptions(command, invocation, "Compare files with their entries");
    command.add_flag("--delete", invocation.deleteUnnamed,
                     "Remove the entries beneath a folder PATH (or named as a file PATH) that no file names");
    command.add_flag("-f,--force", invocation.force,
                     "Run a --delete that would delete every entry of ARCHIVE, which is refused otherwise");
    command.add_flag("-n,--dry-run", invocation.dryRun,
                     "Tell what would change, and change nothing; the closing line ends \"(dry run, nothing written)\"");
    addChecksumFlag(command, invocation);
    addWaitFlag(command, invocation);
    command.add_flag("-q,--quiet", invocation.quiet, "Print nothing when all goes well");
    addProgressFlags(command, invocation);
    // As with create, this lands in singleArchive and is later copied into archives; it is never
    // wildcard-expanded.
    command.add_option("ARCHIVE", invocation.singleArchive, "The archive to bring up to date (kdat create makes one)")
        ->required();
    command.add_option("PATH", invocation.paths, kPathHelp)->required();
}

// extract's -C binds destination, not sourceFolder, so the same letter means the output folder
// here.
void addExtractOptions(CLI::App& command, Invocation& invocation) {
    command.add_option("-C", invocation.destination, "Extract beneath DIR (made if missing), not the current folder")
        ->type_name("DIR");
    addThreads(command, invocation);
    command.add_flag("-k,--keep-existing", invocation.keepExisting, "Leave existing files alone");
    command.add_flag("-f,--force", invocation.force,
                     "Extract an archive even when its files would not fit in the room left beneath DIR, or would "
                     "come to over 100 times its size from entries that share or overlap payloads");
    addFilters(command, invocation, "Extract");
    command.add_flag("-q,--quiet", invocation.quiet, "Print no line per entry and no closing line");
    addProgressFlags(command, invocation);
}

// mount's operands are all collected under LAYER; readCommandLine later takes the last one as
// MOUNTPOINT and checks -u's limits.
void addMountOptions(CLI::App& command, Invocation& invocation) {
    command.add_flag("-f,--foreground", invocation.foreground,
                     "Serve until unmounted or interrupted, instead of in the background");
    command.add_flag("-u,--unmount", invocation.unmount,
                     "Take down the kdat mount on MOUNTPOINT, the one operand, served or left behind by a server "
                     "that ended");
    command.add_flag("-q,--quiet", invocation.quiet, "Print no line once the mount is made");
    addNameEncoding(command, invocation);
    // Accepts 0 through 2^20 MiB; CLI::Range rejects anything outside that range before the value
    // is stored.
    command.add_option("--cache-size", invocation.cacheMiB, "Keep up to MiB mebibytes of inflated entries (default 256)")
        ->type_name("MiB")
        ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1} << 20));
    addLayerListOptions(command, invocation);
    // CLI11 gives every operand to the first that takes many: the last is taken back as MOUNTPOINT.
    command.add_option("LAYER", invocation.archives,
                       std::string("The DAT archive, or the layers of a stack (") + kLayersHelp +
                           "); then MOUNTPOINT, an empty folder to show the files in. A layer replaced (as update "
                           "does), an archive copied over, or a folder layer edited is served anew within a second "
                           "of standing still");
}

// LAYER is not required, because --layers can supply every layer; stackOperandsFault reports when
// neither is given.
void addConflictsOptions(CLI::App& command, Invocation& invocation) {
    command.add_flag("--json", invocation.json, "One JSON document on one line, with every name held twice or more");
    command.add_flag("-q,--quiet", invocation.quiet, "Print nothing: the exit status tells");
    addThreads(command, invocation, "Compare the copies of a name");
    addLayerListOptions(command, invocation);
    addNameEncoding(command, invocation);
    command.add_option("LAYER", invocation.archives, kLayersHelp);
}

// Exact, case-sensitive lookup: "size" maps to ListOrder::size, while "Size" or "dir" yield
// nullopt. No key maps to ListOrder::directory.
std::optional<ListOrder> listOrderNamed(const std::string& key) {
    constexpr std::pair<std::string_view, ListOrder> kOrders[] = {
        {"name", ListOrder::name}, {"size", ListOrder::size}, {"packed", ListOrder::packed}, {"offset", ListOrder::offset}};
    for (const auto& [name, order] : kOrders)
        if (key == name) return order;
    return std::nullopt;
}

void addListOptions(CLI::App& command, Invocation& invocation) {
    command.add_flag("--json", invocation.json, "One JSON document per archive, on one line");
    // The check below rejects any key the table lacks, so the callback only dereferences
    // listOrderNamed's result for a key it holds.
    command
        .add_option_function<std::string>(
            "--sort", [&invocation](const std::string& key) { invocation.order = *listOrderNamed(key); },
            "Rows by name, by size or packed size (largest first), or by offset; ties in directory order")
        ->type_name("KEY")
        ->check([](const std::string& key) {
            // An empty string accepts the key; otherwise the message names the four keys that are
            // allowed.
            return listOrderNamed(key) ? std::string() : "unknown key " + key + " (name, size, packed or offset)";
        });
    // Forbidden together with --json; clashingOptions enforces this.
    command.add_flag("--human", invocation.human, "Sizes in powers of 1024, as 1.5K, 10K, 1.0M");
    addFilters(command, invocation, "List");
    addNameEncoding(command, invocation);
    addArchivesOrStack(command, invocation);
}

// Every subcommand is bound to the same invocation. The returned pointer lets readCommandLine ask
// afterwards which subcommand parsed.
CLI::App* addCommand(CLI::App& app, const CommandInfo& info, Invocation& invocation) {
    CLI::App* command = app.add_subcommand(info.word, info.summary);
    switch (info.name) {
    case CommandName::list: addListOptions(*command, invocation); break;
    case CommandName::info:
        // info registers only this flag and its required ARCHIVE operands.
        command->add_flag("--json", invocation.json, "One JSON object per archive, on one line");
        addArchives(*command, invocation);
        break;
    case CommandName::test:
        // test registers --json and -q separately; clashingOptions rejects them together.
        command->add_flag("--json", invocation.json, "One JSON document per archive, on one line, with its problems");
        addThreads(*command, invocation);
        command->add_flag("-q,--quiet", invocation.quiet, "Print no closing line");
        addProgressFlags(*command, invocation);
        addNameEncoding(*command, invocation);
        addArchives(*command, invocation);
        break;
    case CommandName::extract:
        addExtractOptions(*command, invocation);
        addNameEncoding(*command, invocation);
        addArchivesOrStack(*command, invocation);
        break;
    // ENTRY is left optional because whether it is needed depends on -i and -x; catOperandsFault
    // decides after parsing.
    case CommandName::cat:
        addFilters(*command, invocation, "Write");
        addNameEncoding(*command, invocation);
        command->add_option("ARCHIVE", invocation.singleArchive, "The DAT archive")->required();
        command->add_option("ENTRY", invocation.entries,
                            "Entries' names, or #N for the entry listed as N, written in this order; "
                            "none with -i or -x, which write the entries they choose in directory order");
        break;
    case CommandName::create:
        addCreateOptions(*command, invocation);
        break;
    case CommandName::update:
        addUpdateOptions(*command, invocation);
        break;
    case CommandName::mount:
        addMountOptions(*command, invocation);
        break;
    case CommandName::conflicts:
        addConflictsOptions(*command, invocation);
        break;
    // diff's two operands go to singleArchive and otherSide; readCommandLine later puts them into
    // archives as {A, B}.
    case CommandName::diff:
        command->add_flag("--json", invocation.json, "One JSON document on one line, with every change");
        command->add_flag("-q,--quiet", invocation.quiet, "Print nothing: the exit status tells");
        addChecksumFlag(*command, invocation);
        addThreads(*command, invocation, "Compare files of the same name");
        addNameEncoding(*command, invocation);
        command->add_option("A", invocation.singleArchive, "An archive, or a folder as kdat create would pack it")
            ->required();
        command->add_option("B", invocation.otherSide, "The archive or folder to compare it with")->required();
        break;
    }
    return command;
}

// Lowers only the first character, so "Could not ..." becomes "could not ..."; an empty text is
// returned unchanged.
std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = platform::asciiLower(text[0]);
    return text;
}

// The first word that no command, option or operand took. CLI11's message
// names them all, the last first; the apps keep them in the order given.
// Those before the command word stand where the command was expected.
std::string leftOverReason(const CLI::App& app, const CLI::App* command) {
    // Words left over at the top level are words that stood where a command word was expected.
    const std::vector<std::string> beforeCommand = app.remaining();
    // Only when nothing was left at the top level and a subcommand parsed are the subcommand's own
    // leftovers examined.
    const std::vector<std::string> left = !beforeCommand.empty() || !command ? beforeCommand : command->remaining();
    if (left.empty()) return {};
    const std::string& word = left.front();
    // A leftover beginning with '-', such as "-z", gives "unknown option -z". A plain word gives
    // "unknown command" when it came before any command word, and "unexpected operand" otherwise.
    if (word.starts_with('-')) return "unknown option " + word;
    return beforeCommand.empty() ? "unexpected operand " + word : "unknown command " + word;
}

// CLI11's words for what went wrong, in kdat's.
std::string reasonOf(const CLI::ParseError& error, const CLI::App& app, const CLI::App* command) {
    // When no leftover word is found, the check falls through to the later cases and finally to
    // CLI11's own text.
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        if (std::string reason = leftOverReason(app, command); !reason.empty()) return reason;
    }
    // kdat's own validators word their messages "needs ...".
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        const std::string what = error.what();
        const std::size_t colon = what.find(": needs ");
        // The text "X: needs Y" becomes "option X needs Y". Validators whose text lacks ": needs "
        // fall through to the generic wording.
        if (colon != std::string::npos) return "option " + what.substr(0, colon) + what.substr(colon + 1);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        const std::string what = error.what();
        // Everything before the first colon is taken as the option's name. When the text has no
        // colon, find returns npos and the whole text is used.
        return "option " + what.substr(0, what.find(':')) + " needs a value";
    }
    // Operand names are tried in a fixed order, ARCHIVE, MOUNTPOINT, then PATH, so a message that
    // names both ARCHIVE and PATH is reported as ARCHIVE missing.
    if (dynamic_cast<const CLI::RequiredError*>(&error)) {
        const std::string what = error.what();
        if (what.find("ARCHIVE") != std::string::npos) return "missing operand ARCHIVE";
        if (what.find("MOUNTPOINT") != std::string::npos) return "missing operand MOUNTPOINT";
        if (what.find("PATH") != std::string::npos) return "missing operand PATH";
        if (what.starts_with("A ") || what.starts_with("B ")) return "missing operand " + what.substr(0, 1);
    }
    // Otherwise CLI11's own text is used, with its first letter lowered to match kdat's lines.
    return lowerFirst(error.what());
}

// The reason may quote an argument, host text like a path.
ExitStatus usageError(Reporter& reporter, const std::string& reason, const CommandInfo* command) {
    // The reason goes through pathInLine before the usage is appended. Without a command row, the
    // general kCommandsUsage is shown.
    reporter.error(pathInLine(reason) + "; usage: " + (command ? command->usage : kCommandsUsage),
                   ExitStatus::unusable);
    return ExitStatus::unusable;
}

// The commands whose ARCHIVE... operands are each an archive to read. The
// one ARCHIVE of create and update is written, and cat's and diff's name one
// archive each: those are taken as given.
bool readsArchivesNamed(CommandName command) {
    // Only these commands have their archives passed through expandedArchiveOperands in
    // readCommandLine.
    return command == CommandName::list || command == CommandName::info || command == CommandName::test ||
           command == CommandName::extract || command == CommandName::conflicts;
}

// cat writes the entries named, or those -i and -x choose: never both, and
// never every entry for want of either.
std::string catOperandsFault(const Invocation& invocation) {
    // For example, "cat a.dat x.txt -i '*.ini'" is refused with the first message. "cat a.dat"
    // with no ENTRY, no -i and no -x is refused as a missing ENTRY.
    if (!invocation.entries.empty() && !invocation.includes.empty())
        return "operand ENTRY and option -i exclude each other";
    if (!invocation.entries.empty() && !invocation.excludes.empty())
        return "operand ENTRY and option -x exclude each other";
    if (invocation.entries.empty() && invocation.includes.empty() && invocation.excludes.empty())
        return "missing operand ENTRY";
    return {};
}

// Options of `invocation.command` that ask for contrary things, or operands
// it cannot take together; empty when none do.
// The layers of a stack come from --layers, from the operands, or both.
std::string stackOperandsFault(const Invocation& invocation) {
    // conflicts and mount always treat their operands as a stack, so --layers and --first-wins
    // need no --stack for them. Commands other than list, extract, conflicts and mount are not
    // checked here.
    const CommandName command = invocation.command;
    const bool layered = command == CommandName::conflicts || command == CommandName::mount;
    if (command != CommandName::list && command != CommandName::extract && !layered) return {};
    if ((invocation.layersFile || invocation.firstWins) && !invocation.stack && !layered)
        return "options --layers and --first-wins need --stack";
    // For mount, this runs after MOUNTPOINT has been taken off, so "mount /mnt/x" alone is
    // reported as "missing operand LAYER".
    if (invocation.archives.empty() && !invocation.layersFile)
        return layered ? "missing operand LAYER" : "missing operand ARCHIVE";
    return {};
}

// mount -u takes the mount point alone: no layers, and nothing about serving.
std::string unmountFault(const CLI::App& command, const Invocation& invocation) {
    // Runs after the last operand has been taken as the mount point, so any remaining operand is a
    // layer.
    if (!invocation.archives.empty() || invocation.layersFile) return "option -u takes MOUNTPOINT alone, no layers";
    // command.count catches these options even when the value given equals the default.
    for (const char* option : {"--foreground", "--cache-size", "--name-encoding", "--first-wins"})
        if (command.count(option) > 0) return std::string("options -u and ") + option + " exclude each other";
    return {};
}

// Checks in order: -q with --json, then list's formatting options with --json, then cat's
// operands, and otherwise the stack operands. The first fault found is the one reported.
std::string clashingOptions(const Invocation& invocation) {
    const CommandName command = invocation.command;
    // --json prints no closing line for -q to leave out: asking for both is a mistake.
    if ((command == CommandName::test || command == CommandName::diff || command == CommandName::conflicts) &&
        invocation.json && invocation.quiet)
        return "options -q and --json exclude each other";
    // A script reads the JSON in the directory's order and with plain numbers, and sorts as it needs.
    if (command == CommandName::list && invocation.json) {
        // listOrderNamed never yields ListOrder::directory, so any accepted --sort makes order
        // differ from it and is caught here.
        if (invocation.order != ListOrder::directory) return "options --sort and --json exclude each other";
        if (invocation.human) return "options --human and --json exclude each other";
    }
    // For cat, stackOperandsFault is not run at all.
    if (command == CommandName::cat) return catOperandsFault(invocation);
    return stackOperandsFault(invocation);
}


}  // namespace

// Returns no invocation after help, the version, or a usage error; in the first two cases
// exitStatus stays success.
CommandLine readCommandLine(std::vector<std::string> arguments, CommandStreams streams, Reporter& reporter) {
    Invocation invocation;
    // One top-level app; all the subcommands hang off it and share the local invocation.
    CLI::App app("kdat: list, check, extract and create the DAT archives of Korvelin, for scripts and batches", "kdat");
    // Options begin with '-' alone: a path such as "/data/game.dat" is an operand on Windows too.
    app.allow_windows_style_options(false);
    bool version = false;
    app.add_flag("--version", version, "Print the version and end");
    // Zero subcommands is allowed so that --version and --help parse without one; a run with no
    // command is then refused below.
    app.require_subcommand(0, 1);
    // Pairs each subcommand's app with its table row, so that whichever one parsed can be mapped
    // back to its enum, name and usage.
    std::vector<std::pair<CLI::App*, const CommandInfo*>> commands;
    for (const CommandInfo& info : kCommands) commands.emplace_back(addCommand(app, info, invocation), &info);
    // Returns the first subcommand that CLI11 reports as parsed, or two nulls. It is also used
    // inside the error path, so a usage error shows that command's usage.
    const auto chosenCommand = [&]() -> std::pair<CLI::App*, const CommandInfo*> {
        for (const auto& command : commands)
            if (command.first->parsed()) return command;
        return {nullptr, nullptr};
    };
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    try {
        app.parse(std::move(arguments));
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), streams.out);  // replaced below for a command's help
        // Empty braces mean no invocation and success.
        return {};
    } catch (const CLI::ParseError& error) {
        const auto [command, chosen] = chosenCommand();
        // The usage error names the subcommand reached before the failure, if there was one.
        return {std::nullopt, usageError(reporter, reasonOf(error, app, command), chosen)};
    }
    if (version) {
        // KDAT_VERSION is supplied to this translation unit from outside the file.
        std::fprintf(streams.out, "kdat %s\n", KDAT_VERSION);
        return {};
    }
    const auto [command, chosen] = chosenCommand();
    // Reached when only options such as --version were absent and no command word was given, for
    // example with no arguments at all.
    if (!chosen) return {std::nullopt, usageError(reporter, "no command given", nullptr)};
    invocation.command = chosen->name;
    // All of mount's operands land in archives. For "mount a.dat b.dat /mnt/x", the mount point
    // becomes /mnt/x and the layers are {a.dat, b.dat}.
    if (chosen->name == CommandName::mount) {
        if (invocation.archives.empty()) return {std::nullopt, usageError(reporter, "missing operand MOUNTPOINT", chosen)};
        invocation.mountPoint = invocation.archives.back();
        invocation.archives.pop_back();
        // -u returns early, so clashingOptions never sees an unmount with no layers and never
        // reports it as a missing LAYER.
        if (invocation.unmount) {
            const std::string fault = unmountFault(*command, invocation);
            if (!fault.empty()) return {std::nullopt, usageError(reporter, fault, chosen)};
            return {std::move(invocation), ExitStatus::success};
        }
    }
    // Checked before archives is filled below, so cat's ENTRY checks and the stack checks see the
    // operands as parsed.
    if (const std::string clash = clashingOptions(invocation); !clash.empty())
        return {std::nullopt, usageError(reporter, clash, chosen)};
    // Gathers the single-archive commands' operand into archives, so every command finds its
    // archives in the same field.
    if (chosen->name == CommandName::cat || chosen->name == CommandName::create || chosen->name == CommandName::update)
        invocation.archives = {invocation.singleArchive};
    if (chosen->name == CommandName::diff) invocation.archives = {invocation.singleArchive, invocation.otherSide};
    // Runs after the single-archive commands are filled in and is limited by readsArchivesNamed,
    // so create's, update's, cat's and diff's operands pass through untouched.
    if (readsArchivesNamed(chosen->name)) invocation.archives = expandedArchiveOperands(invocation.archives);
    return {std::move(invocation), ExitStatus::success};
}

// Only list, extract and cat have their entries and globs respelled; every other command's
// invocation is returned unchanged.
void spellEntryArgumentsIn(Invocation& invocation, platform::NameForm form) {
    if (invocation.command != CommandName::list && invocation.command != CommandName::extract &&
        invocation.command != CommandName::cat)
        return;
    for (std::string& entry : invocation.entries) entry = platform::pathAsText(entry, form);
    for (std::string& glob : invocation.includes) glob = platform::pathAsText(glob, form);
    for (std::string& glob : invocation.excludes) glob = platform::pathAsText(glob, form);
}
