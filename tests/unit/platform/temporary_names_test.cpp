/*
 * Builds temporary names from a final name and a 64-bit number, and checks the test that
 * recognises them. A name is a dot, the final name, ".kdat-", sixteen lowercase hex digits and
 * ".part", cut to fit 255 bytes without splitting a UTF-8 character. Only that exact form counts
 * as temporary.
 */
#include "platform/temporary_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::isTemporaryName;
using platform::temporaryName;

TEST(TemporaryNames, CarryTheFinalNameAndAreKnownAgain) {
    EXPECT_EQ(temporaryName("mod.dat", 0x1a2b), ".mod.dat.kdat-0000000000001a2b.part");
    // The largest number still gives exactly sixteen digits, and an empty final name leaves its
    // dot right before the suffix.
    EXPECT_EQ(temporaryName("", ~std::uint64_t{0}), "..kdat-ffffffffffffffff.part");
    for (const std::string leaf : {"mod.dat", "", ".hidden", "keys.ini", "\xE3\x83\x86.txt"})
        EXPECT_TRUE(isTemporaryName(temporaryName(leaf, 77))) << leaf;
}

// The whole stays within the 255 bytes a name may have, and a character
// of several bytes is never cut in two.
TEST(TemporaryNames, ALongFinalNameIsCutAtACharactersStart) {
    const std::string ascii(300, 'a');
    const std::string cut = temporaryName(ascii, 1);
    // The suffix takes 27 bytes (6 for ".kdat-", 16 digits, 5 for ".part"), so 300 letters are cut
    // to 227: 1 + 227 + 27 = 255.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_TRUE(isTemporaryName(cut));
    const std::string threeByteCharacters = std::string(1, 'a') + [] {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "\xE3\x83\x86";
        return text;
    }();
    const std::string kept = temporaryName(threeByteCharacters, 1);
    EXPECT_LE(kept.size(), 255u);
    // After the leading dot and 27 suffix bytes, what remains is the kept part of the name; whole
    // characters after the one-byte 'a' fit at most 1 + 75 × 3 = 226 of the 227 bytes left.
    const std::string carried = kept.substr(1, kept.size() - 1 - 27);
    EXPECT_EQ((carried.size() - 1) % 3, 0u) << "a character cut in two";
    EXPECT_EQ(threeByteCharacters.substr(0, carried.size()), carried);
}

// Each false case departs from the form in one place: letter case, digit count, suffix, marker or
// leading dot.
TEST(TemporaryNames, OnlyKdatsOwnNamesAreTakenForThem) {
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".kdat-0123456789abcdef.part", true},   // the names of versions that carried no final name
        {".a.b.kdat-0123456789abcdef.part", true},
        {"mod.dat.kdat-0123456789abcdef.part", false},  // no leading dot: a user's
        {".mod.dat.kdat-0123456789ABCDEF.part", false},
        {".mod.dat.kdat-0123456789abcde.part", false},
        {".mod.dat.kdat-0123456789abcdefa.part", false},
        {".kdat-notes.part", false},
        {".mod.dat.kdat-0123456789abcdef.parts", false},
        {".mod.dat-0123456789abcdef.part", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTemporaryName(c.name), c.temporary) << c.name;
}

}  // namespace
