// What extract refuses before it writes anything of a run, each told in the
// words that follow "kdat: ARCHIVE: " (or the layer's path): a run whose
// files the destination has no room for, a run that would write far more
// than its archive holds by reading shared or overlapping payloads again
// and again (a small archive made to fill a disk), both of which --force
// lets through; and a stack extracted into one of its own folder layers,
// which would write over the files it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kdat/invocation.h"
#include "layering/layer_stack.h"

// Past this many times its archive's length, a run whose entries share or
// overlap payloads is refused.
inline constexpr std::uint64_t kMostTimesTheArchive = 100;

// What a run would write from one archive.
struct ArchiveOutput {
    std::uint64_t bytes = 0;         // the sizes of the entries it would write
    std::uint64_t archiveBytes = 0;  // the archive's length
    bool payloadsReused = false;     // some of those entries share or overlap payloads
};

// The refusal of an archive whose output is past kMostTimesTheArchive times
// its length while its entries share or overlap payloads; none otherwise.
std::optional<std::string> reusedPayloadsRefusal(const ArchiveOutput& output);

// The refusal of a run that would write `bytes` beneath the invocation's
// destination when the volume it is on, or would be made on, has less room;
// none otherwise, and none when the host cannot tell the room.
std::optional<std::string> roomRefusal(std::uint64_t bytes, const Invocation& invocation);

// A folder layer the destination is, or lies inside.
struct LayerUnderDestination {
    const StackLayer* layer = nullptr;
    std::string refusal;
};

// The first such layer in load order, with its refusal, whatever spelling
// or link leads to it; none when the destination lies outside every one.
std::optional<LayerUnderDestination> layerUnderDestination(const LayerStack& stack, const Invocation& invocation);
