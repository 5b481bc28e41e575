// The host's half of the output tree, one folder or file at a time: hold the
// destination, make and hold one folder inside a held one without following
// a link, and look at, write and rename one file in a held folder. Which
// folders are held, and what a result names as its place, is the tree's own
// part and the same on every host.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "extraction/file_placing.h"
#include "platform/file_identity.h"
#include "platform/lasting_refusal.h"
#include "platform/leftover_files.h"
#include "platform/name_form.h"

namespace tree_host {

// A folder the host holds open; each host defines what that takes.
struct Folder;
struct LetGo {
    void operator()(Folder* folder) const;
};
using HeldFolder = std::unique_ptr<Folder, LetGo>;

// What the host made of one step: `reason` carries its words, for `failed`.
struct Step {
    TreeOutcome outcome = TreeOutcome::done;
    std::string reason;
    platform::LastingRefusal lasting = platform::LastingRefusal::none;  // for `failed`
};

// A step that holds a folder when it is done.
struct Entered {
    Step step;
    HeldFolder folder;
    bool existed = true;  // false when the step made the folder
};

// A seed for the temporary names, differing between runs started together.
std::uint64_t temporaryNameSeed();

// Holds `destination`, made with its parents when missing; it may be a link.
// The host reads names, and words its errors, in `form` from here on.
Entered holdDestination(const std::string& destination, platform::NameForm form);

// Makes the folder `name` inside `parent` when it is missing and holds it,
// never through a link.
Entered enterFolder(const Folder& parent, std::string_view name, platform::NameForm form);

// Holds `folder` as one the run writes its temporary files in, first
// removing those that killed runs left there when `ridOfLeftovers` asks.
platform::RemovedFiles holdForWriting(const Folder& folder, bool ridOfLeftovers);

FileSlot inspect(const Folder& folder, std::string_view leaf, const platform::FileIdentity& archive,
                 platform::NameForm form);

// Writes the content to a new temporary file in `folder` and renames it to
// `leaf`; on a failure, or when the content gives up, the temporary file is
// gone and `leaf` untouched.
Step placeFile(const Folder& folder, std::string_view leaf, const FileContent& content,
               std::mt19937_64& temporaryNames, platform::NameForm form);

}  // namespace tree_host
