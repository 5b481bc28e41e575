// A kdat command as the command line asked for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CommandName { list, info, test, extract, cat, create, diff, update, mount, conflicts };

// The order of list's rows: the directory's, or by one of their columns.
enum class ListOrder { directory, name, size, packed, offset };

struct Invocation {
    CommandName command = CommandName::list;
    std::vector<std::string> archives;  // as given
    bool json = false;
    bool quiet = false;
    bool keepExisting = false;
    unsigned threads = 0;                // -j: threads reading or packing ahead; 0 for every core
    std::optional<bool> progress;        // --progress or --no-progress; else as standard error is a terminal
    std::optional<std::string> nameEncoding;
    std::optional<std::string> destination;  // -C
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    // A stack of layers, for list --stack, extract --stack, conflicts and
    // mount: the layers read from --layers FILE, then `archives`, in load order.
    bool stack = false;
    std::optional<std::string> layersFile;
    bool firstWins = false;               // --first-wins: the first layer holding a name wins it
    // list's
    ListOrder order = ListOrder::directory;  // --sort
    bool human = false;                      // --human: sizes as 1.5K, 10M
    std::string singleArchive;  // the one ARCHIVE of cat and create, before it goes into archives
    std::vector<std::string> entries;  // cat's ENTRY operands, in the order given
    std::string otherSide;   // diff's B, its A being singleArchive
    // create's: ARCHIVE is the one archive, PATH... the files and folders to pack.
    std::vector<std::string> paths;
    std::optional<std::string> sourceFolder;  // -C: where the PATHs are, kept in the names below it
    int level = 6;                        // zlib's, 0 (store everything) to 9
    std::vector<std::string> storeGlobs;  // names never deflated
    bool force = false;                   // replace an existing ARCHIVE; extract: past the bounds
    bool deleteUnnamed = false;           // update --delete
    bool dryRun = false;                  // update -n
    bool checksum = false;                // update's and diff's -c: read every file, trust no stat cache
    bool wait = false;                    // create's and update's --wait: for another kdat writing ARCHIVE
    // mount's: its layers are `archives`.
    std::string mountPoint;
    bool foreground = false;              // -f: serve until unmounted, not in the background
    bool unmount = false;                 // -u: take down the mount on mountPoint instead
    std::uint64_t cacheMiB = 256;         // decoded entries kept for reads
};
