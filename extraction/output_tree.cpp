// The output tree's walk, the same on every host: the folders from the
// destination down to the last one reached stay held, so that the next
// entry in the same folder is written without looking at its path again,
// and nothing can be swapped in for a folder between entries.
#include "extraction/output_tree.h"
#include "extraction/output_tree_host.h"

#include <unordered_set>
#include <vector>

#include "platform/current_folder.h"

namespace {

// The place a result names: the components below the destination, with the
// host's separators.
std::string placeOf(std::span<const std::string> components, std::string_view leaf) {
    std::string place;
    for (const std::string& component : components) {
        place += component;
        place += platform::kFolderSeparator;
    }
    return place.append(leaf);
}

const char kNothingOpen[] = "no destination folder is open";

}  // namespace

struct OutputTree::State {
    platform::NameForm form = platform::NameForm::native;
    // levels[0] is the destination; levels[i] the folder of components[i - 1].
    std::vector<tree_host::HeldFolder> levels;
    std::vector<std::string> components;
    std::mt19937_64 temporaryNames{tree_host::temporaryNameSeed()};
    std::vector<platform::FileIdentity> guarded;  // looked at only where a regular file stands
    // The folders that stood before the run, by their place below the
    // destination, rid of what killed runs left in them once each.
    std::unordered_set<std::string> rid;
    platform::RemovedFiles removed;

    // Each folder reached is held for writing; one that stood before is
    // first rid of what killed runs left in it.
    void holdReached(bool existed) {
        const bool ridOfLeftovers = existed && rid.insert(pathOf({})).second;
        removed += tree_host::holdForWriting(folder(), ridOfLeftovers);
    }

    const tree_host::Folder& folder() const { return *levels.back(); }

    std::string pathOf(std::string_view leaf) const { return placeOf(components, leaf); }

    // The deepest first, as they were entered.
    void releaseBelow(std::size_t depth) {
        while (levels.size() > depth + 1) {
            levels.pop_back();
            components.pop_back();
        }
    }

    void releaseAll() {
        releaseBelow(0);
        levels.clear();
    }
};

OutputTree::OutputTree() : state_(std::make_unique<State>()) {}

OutputTree::~OutputTree() { state_->releaseAll(); }

TreeResult OutputTree::open(const std::string& destination, platform::NameForm form) {
    State& state = *state_;
    state.releaseAll();
    state.form = form;
    tree_host::Entered held = tree_host::holdDestination(destination, form);
    if (held.step.outcome != TreeOutcome::done) return {held.step.outcome, destination, std::move(held.step.reason), held.step.lasting};
    state.levels.push_back(std::move(held.folder));
    state.holdReached(held.existed);
    return {};
}

TreeResult OutputTree::reachFolder(std::span<const std::string_view> components) {
    State& state = *state_;
    if (state.levels.empty()) return {TreeOutcome::failed, {}, kNothingOpen};
    std::size_t shared = 0;
    while (shared < components.size() && shared < state.components.size() &&
           state.components[shared] == components[shared])
        ++shared;
    state.releaseBelow(shared);
    for (std::size_t depth = shared; depth < components.size(); ++depth) {
        tree_host::Entered entered = tree_host::enterFolder(state.folder(), components[depth], state.form);
        if (entered.step.outcome != TreeOutcome::done)
            return {entered.step.outcome, state.pathOf(components[depth]), std::move(entered.step.reason),
                    entered.step.lasting};
        state.levels.push_back(std::move(entered.folder));
        state.components.emplace_back(components[depth]);
        state.holdReached(entered.existed);
    }
    return {};
}

TreeResult OutputTree::prepareFile(std::span<const std::string_view> components, std::string_view leaf,
                                   const platform::FileIdentity& archive, bool keepExisting) {
    if (TreeResult reached = reachFolder(components); reached.outcome != TreeOutcome::done) return reached;
    const State& state = *state_;
    FileSlot slot = tree_host::inspect(state.folder(), leaf, archive, state.form);
    for (auto guarded = state.guarded.begin(); slot == FileSlot::regularFile && guarded != state.guarded.end(); ++guarded)
        slot = tree_host::inspect(state.folder(), leaf, *guarded, state.form);
    switch (slot) {
    case FileSlot::empty: break;
    case FileSlot::regularFile:
        if (keepExisting) return {TreeOutcome::kept, {}, {}};
        break;
    case FileSlot::link: return {TreeOutcome::linkInTheWay, state.pathOf(leaf), {}};
    case FileSlot::notAFile: return {TreeOutcome::notAFile, state.pathOf(leaf), {}};
    case FileSlot::theArchive: return {TreeOutcome::theArchive, {}, {}};
    }
    return {};
}

platform::RemovedFiles OutputTree::removedLeftovers() const {
    return state_->removed;
}

void OutputTree::guardFiles(std::vector<platform::FileIdentity> files) {
    state_->guarded = std::move(files);
}

TreeResult OutputTree::placeFile(std::string_view leaf, const unsigned char* bytes, std::uint64_t length) {
    return placeFile(leaf, [bytes, length](FileWriter& writer) { return writer.write(bytes, length); });
}

TreeResult OutputTree::placeFile(std::string_view leaf, const FileContent& content) {
    State& state = *state_;
    if (state.levels.empty()) return {TreeOutcome::failed, std::string(leaf), kNothingOpen};
    tree_host::Step placed = tree_host::placeFile(state.folder(), leaf, content, state.temporaryNames, state.form);
    if (placed.outcome != TreeOutcome::done) return {placed.outcome, state.pathOf(leaf), std::move(placed.reason), placed.lasting};
    return {};
}
