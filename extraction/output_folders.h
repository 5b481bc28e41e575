// The folders of an entry's path, created beneath the destination folder one
// level at a time through the current folder, before the entry's file is written.
//
// kdat-extract relies on it to announce each folder it made, as it makes
// it, and to leave the destination current once an entry's folder is reached.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text_buffer.h"

// One extraction's walk through the folders of entry names, and what it knows
// of the folders it reached.
struct FolderWalk {
    // The absolute path of the folder the walk has reached. Refilled at the
    // start of every entry's preparation.
    TextBuffer createdPath = {};
    // Told of each folder the walk created, with its path in createdPath.
    std::function<void(const char* createdPath)> announceFolder;
    // The folder part of the last name whose folders were reached, and the
    // destination it was reached in, current again afterwards; empty for a
    // name without one. Known for one command only: between commands the
    // user may delete folders.
    std::string reachedFolder;
    std::string reachedDestination;
    bool reachedFolderKnown = false;
};

// Appends the host's separator (unless `path` already ends with one, as the
// root does) and `folder` to the text in `path`. False, with `path`
// unchanged, when the result would not fit `capacity` bytes with its NUL.
bool appendFolder(char* path, std::size_t capacity, std::string_view folder);

// Creates the folders of `name` (all its backslash-separated components but
// the last) one below the other, entering each, and announces each folder it
// created. Starts at the current folder, whose path is in createdPath.
// False when a folder could not be entered or its path does not fit createdPath.
bool makeEntryFolders(FolderWalk& walk, std::string_view name);

// Makes `destination` current, fills createdPath, makes the folders of `name`
// and makes `destination` current again, so that the entry's file can be
// opened by its relative name. False when the entry's folder was not reached:
// its file must then be taken as unopenable.
// Within one command, an entry in the same folder as the entry before it
// finds everything in place already, and the host is not asked again.
bool prepareEntryFolders(FolderWalk& walk, const char* destination, std::string_view name);

// Starts a command (extract-all, or one entry): the folders reached before
// are looked at afresh, since the user may have changed them meanwhile.
void forgetReachedFolders(FolderWalk& walk);
