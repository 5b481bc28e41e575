// A list of layers kept in a file, as `--layers FILE` reads it: one path a
// line, in load order; blank lines and lines starting with '#' are skipped,
// spaces around a path dropped, and a relative path taken from the list's
// own folder, so that a list beside the game's archives works from anywhere.
#pragma once

#include <string>
#include <vector>

struct LayerList {
    std::vector<std::string> paths;
    std::string failure;  // the host's words, when the file could not be read
};

LayerList readLayerList(const std::string& listPath);

// The paths of a list's text, `listPath` being where it was read from.
std::vector<std::string> layerPathsIn(const std::string& text, const std::string& listPath);
