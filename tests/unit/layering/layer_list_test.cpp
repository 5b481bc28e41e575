/*
 * Tests how a layer list's text becomes archive paths in load order. A leading UTF-8 byte order
 * mark is skipped, and so are blank lines and lines starting with '#' after leading blanks. Outer
 * blanks are trimmed but inner spaces kept, and CRLF and a last line with no newline are read
 * alike. Relative paths are joined to the list file's folder, while '/' or drive paths stay as
 * written. readLayerList reads a file whole and says why it failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layering/layer_list.h"
#include "tests/support/test_files.h"

namespace {

TEST(LayerList, PathsInLoadOrderFromTheListsFolderWithCommentsAndBlankLinesSkipped) {
    const std::string text =
        "\xEF\xBB\xBF# the game's own, then the mods\r\n"
        "base.dat\r\n"
        "\r\n"
        "   mods/two words.dat  \n"
        "\t# an old mod\n"
        "/abs/mod.dat\n"
        "C:\\game\\patch.dat\n"
        "work";
    const std::vector<std::string> expected = {"/games/k/base.dat", "/games/k/mods/two words.dat", "/abs/mod.dat",
                                               "C:\\game\\patch.dat", "/games/k/work"};
    EXPECT_EQ(layerPathsIn(text, "/games/k/layers.txt"), expected);
    // A list path with no folder leaves relative entries as written.
    EXPECT_EQ(layerPathsIn("base.dat\n", "layers.txt"), std::vector<std::string>{"base.dat"});
    EXPECT_TRUE(layerPathsIn("# nothing\n\n", "layers.txt").empty());
}

TEST(LayerList, AFileIsReadWholeAndAMissingOneTellsWhy) {
    fixture::ScratchFolder folder("layer-list");
    fixture::writeFile(folder.pathOf("layers.txt"), "a.dat\nb.dat\n");
    const LayerList list = readLayerList(folder.pathOf("layers.txt"));
    EXPECT_EQ(list.failure, "");
    EXPECT_EQ(list.paths, (std::vector<std::string>{folder.pathOf("a.dat"), folder.pathOf("b.dat")}));
    // Only that a missing file gives some failure text is required.
    EXPECT_NE(readLayerList(folder.pathOf("missing.txt")).failure, "");
}

}  // namespace
