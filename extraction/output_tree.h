// A tree of extracted files beneath one destination folder, written so that
// nothing is lost and nothing is written through a link: each folder is
// entered without following links, and each file is written whole under a
// temporary name in its folder and then renamed into place.
//
// kdat extract relies on it to leave whole files only, never to write
// through a link, and never to touch the archive it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/file_placing.h"
#include "platform/lasting_refusal.h"
#include "platform/leftover_files.h"
#include "platform/name_form.h"
#include "platform/output_files.h"

struct TreeResult {
    TreeOutcome outcome = TreeOutcome::done;
    std::string where;   // the path below the destination where it happened, with the host's separators
    std::string reason;  // the host's words, for `failed`
    // For `failed`: whether every later file beneath the destination would fail too.
    platform::LastingRefusal lasting = platform::LastingRefusal::none;
};

class OutputTree {
public:
    OutputTree();
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // Opens `destination` (made, with its parents, when missing), the folder
    // every later path is relative to. The destination itself may be a link.
    TreeResult open(const std::string& destination, platform::NameForm form);

    // Makes and enters the folders `components`, one below the other beneath
    // the destination, never through a link. Folders shared with the last
    // call's are not looked at again.
    TreeResult reachFolder(std::span<const std::string_view> components);

    // Reaches the folders `components` (as reachFolder does) and looks at
    // what stands at `leaf` in the last: done when a file may be written
    // there; `kept` when a regular file stands there and `keepExisting`
    // asks to keep it; otherwise what is in the way (`archive` tells the
    // archive apart from other files).
    TreeResult prepareFile(std::span<const std::string_view> components, std::string_view leaf,
                           const platform::FileIdentity& archive, bool keepExisting);

    // The temporary files of killed runs removed so far from the folders
    // the tree entered that stood before it (see leftover_files.h).
    platform::RemovedFiles removedLeftovers() const;

    // Files that are never to be replaced, whatever `archive` prepareFile is
    // given: the archives of a stack, any of which a winner's name may reach.
    void guardFiles(std::vector<platform::FileIdentity> files);

    // Writes `length` bytes to a new temporary file in the folder reached
    // last and renames it to `leaf`, replacing a regular file there. On a
    // failure the temporary file is removed and whatever stood at `leaf` stays.
    TreeResult placeFile(std::string_view leaf, const unsigned char* bytes, std::uint64_t length);

    // The same for content that comes a piece at a time. The file is renamed
    // into place only when `content` returns true and every write and the
    // close succeeded; otherwise the temporary file is removed (`abandoned`
    // when the content gave up) and whatever stood at `leaf` stays.
    TreeResult placeFile(std::string_view leaf, const FileContent& content);

private:
    struct State;
    std::unique_ptr<State> state_;
};
