/*
 * Builds the refusal lines extract checks before writing. Each check returns nothing when the run
 * may go on. Sizes are shown as `list --human` totals, and a missing destination stands for ".",
 * the current folder.
 */
#include "kdat/extract_bounds.h"

#include <vector>

#include "kdat/line_text.h"
#include "kdat/size_form.h"
#include "platform/destination_folder.h"
#include "platform/file_identity.h"

namespace {

constexpr char kForceHint[] = "; --force extracts it anyway";

// As the closing lines of `list --human` show a total.
std::string shownBytes(std::uint64_t bytes) {
    return SizeForm{true}.total(bytes);
}

// The destination as the user named it, in a line's text.
std::string shownDestination(const Invocation& invocation) {
    return invocation.destination ? pathInLine(*invocation.destination) : std::string("the current folder");
}

std::string destinationOf(const Invocation& invocation) {
    return invocation.destination.value_or(".");
}

}  // namespace

std::optional<std::string> reusedPayloadsRefusal(const ArchiveOutput& output) {
    // A zero archive length yields no refusal, which also keeps the division below from dividing
    // by zero. For a 1,000-byte archive, 100,000 bytes still passes, while 250,000 is refused as
    // 250 times its size.
    if (!output.payloadsReused || output.archiveBytes == 0 ||
        output.bytes <= kMostTimesTheArchive * output.archiveBytes)
        return std::nullopt;
    return "refused: extracting it would write " + shownBytes(output.bytes) + ", " +
           std::to_string(output.bytes / output.archiveBytes) +
           " times its size, from entries that share or overlap payloads" + kForceHint;
}

std::optional<std::string> roomRefusal(std::uint64_t bytes, const Invocation& invocation) {
    // When the host cannot tell the free room, there is no refusal.
    const std::optional<std::uint64_t> room = platform::freeSpaceFor(destinationOf(invocation));
    if (!room || bytes <= *room) return std::nullopt;
    return "refused: extracting it would write " + shownBytes(bytes) + " where " + shownDestination(invocation) +
           " has " + shownBytes(*room) + " free" + kForceHint;
}

// The folders the destination lies in, from the nearest that stands upwards;
// the destination is the layer itself only when it stands and is that folder.
std::optional<LayerUnderDestination> layerUnderDestination(const LayerStack& stack, const Invocation& invocation) {
    // Archive layers are skipped. Each folder layer is compared by file identity with every folder
    // from the destination upwards, so another spelling or a link still matches. The first layer
    // in stack order that matches is returned. Index 0 is the nearest standing folder, and it is
    // the destination itself only when lineage.standing.
    const platform::FolderLineage lineage = platform::folderLineage(destinationOf(invocation));
    for (const auto& layer : stack.layers()) {
        if (layer->kind() != LayerKind::folder) continue;
        const platform::FileIdentity folder = platform::identifyFile(layer->location().c_str());
        for (std::size_t at = 0; at < lineage.folders.size(); ++at) {
            if (!platform::sameFile(lineage.folders[at], folder)) continue;
            const std::string where = at == 0 && lineage.standing ? " is this layer of the stack"
                                                                  : " lies inside this layer of the stack";
            // Reads "the destination X" when one was given, and "the current folder" otherwise.
            const std::string named =
                invocation.destination ? "the destination " + shownDestination(invocation) : shownDestination(invocation);
            return LayerUnderDestination{layer.get(), "refused: " + named + where +
                                                          ", and extracting the stack would write over its files"};
        }
    }
    return std::nullopt;
}
