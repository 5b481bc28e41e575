// The plan of a new archive: the name each file of the tree gets, and every
// reason a tree cannot be packed, each told against its own path. POSIX
// file systems hold the names Windows refuses to make (a backslash, "C:x",
// "..."), and links and pipes made without privileges, so the plan is
// tested here on all of them.
#include "creation/create_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "platform/file_identity.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

class CreatePlanning : public ::testing::Test {
protected:
    // A file below the scratch folder, its folders made first.
    void makeFile(const std::string& path, const std::string& bytes = "x") const {
        const fs::path at = scratch_.path() / path;
        fs::create_directories(at.parent_path());
        fixture::writeFile(at.string(), bytes);
    }
    std::string pathOf(const std::string& path) const { return scratch_.pathOf(path); }

    // The plan of `paths`, given below the scratch folder, or below -C `folder` there.
    CreatePlan plan(const std::vector<std::string>& paths, const NameRules& rules = {},
                    const std::optional<std::string>& folder = std::nullopt, const LeftOut& leftOut = {}) const {
        std::vector<std::string> given;
        for (const std::string& path : paths) given.push_back(folder ? path : pathOf(path));
        return planArchive(given, folder ? std::optional(pathOf(*folder)) : std::nullopt, rules, leftOut);
    }

    // Messages with the scratch folder's path taken out of them, as they
    // would read with the scratch folder as the current one.
    std::vector<std::string> below(std::vector<std::string> lines) const {
        const std::string root = scratch_.path().string() + "/";
        for (std::string& line : lines)
            for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root, at))
                line.erase(at, root.size());
        return lines;
    }

    static std::vector<std::string> namesOf(const CreatePlan& plan) {
        std::vector<std::string> names;
        for (const PlannedFile& file : plan.files) names.push_back(file.name);
        return names;
    }

    fixture::ScratchFolder scratch_{"create-plan"};
};

// Rules that read the tree's names as UTF-8 and write them in `encoding`.
struct Encoded {
    explicit Encoded(const std::string& encoding) : encoder(platform::openNameEncoder(encoding)) {
        rules.form = platform::NameForm::utf8;
        rules.encoder = encoder.get();
        rules.encoding = encoding;
    }
    platform::NameConverterHandle encoder;
    NameRules rules;
};

struct NameCase {
    const char* label;
    std::string path;      // of the one file, below the folder packed
    std::string encoding;  // of the archive's names; the bytes as they are when empty
    std::string name;      // the entry it becomes; empty when it is refused
    std::string refusal;   // the whole line, the folder packed being "src"
};

TEST_F(CreatePlanning, EachFileBecomesAnEntryNameOrOneRefusal) {
    const std::string folder100(100, 'd');
    const std::string e10 = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    const std::string e10InCp1252 = "\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9";
    const std::vector<NameCase> cases = {
        {"plain", "a.txt", "", "a.txt", ""},
        {"folders joined by backslashes", "sub/deeper/a.txt", "", "sub\\deeper\\a.txt", ""},
        {"127 bytes", folder100 + "/" + std::string(26, 'f'), "", folder100 + "\\" + std::string(26, 'f'), ""},
        {"128 bytes", folder100 + "/" + std::string(27, 'f'), "", "",
         "src/" + folder100 + "/" + std::string(27, 'f') + ": name takes 128 bytes; an entry's name holds at most 127"},
        // The length that counts is the archive's: 137 bytes of UTF-8 are 127 of CP1252.
        {"127 bytes once converted", e10 + std::string(117, 'n'), "CP1252", e10InCp1252 + std::string(117, 'n'), ""},
        {"128 bytes once converted", e10 + std::string(118, 'n'), "CP1252", "",
         "src/" + e10 + std::string(118, 'n') + ": name takes 128 bytes; an entry's name holds at most 127"},
        {"converted", "caf\xc3\xa9/\xc3\xa9t\xc3\xa9.txt", "CP1252", "caf\xe9\\\xe9t\xe9.txt", ""},
        {"a backslash in a file's name", "dir\\name.txt", "", "",
         "src/dir\\name.txt: a name holds a backslash, which the archive reads as a folder separator"},
        {"a backslash in a folder's name", "a\\b/c.txt", "", "",
         "src/a\\b/c.txt: a name holds a backslash, which the archive reads as a folder separator"},
        {"not in the code page", "\xe6\x97\xa5.txt", "CP1252", "", "src/\xe6\x97\xa5.txt: name does not convert to CP1252"},
        {"not UTF-8", "caf\xe9.txt", "CP1252", "", "src/caf\xe9.txt: name does not convert to CP1252"},
        // U+30BD is 0x83 0x5C in CP932: its second byte is a backslash.
        {"a backslash once converted", "\xe3\x82\xbd.txt", "CP932", "",
         "src/\xe3\x82\xbd.txt: name holds the byte of a backslash once converted to CP932"},
        {"a drive", "C:file", "", "", "src/C:file: unsafe name C:file"},
        {"a colon further in", "notes:1.txt", "", "notes:1.txt", ""},
        {"dots only", "sub/.../x", "", "", "src/sub/.../x: unsafe name sub\\...\\x"},
        {"dots and spaces only", "sub/. ./x", "", "", "src/sub/. ./x: unsafe name sub\\. .\\x"},
        {"dots before a name", "..x", "", "..x", ""},
        // The refusal repeats the name: its control bytes never reach the terminal.
        {"control bytes", "C:\x1b[2J", "", "", "src/C:?[2J: unsafe name C:?[2J"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(pathOf("src"));
        makeFile("src/" + c.path);
        std::optional<Encoded> encoded;
        if (!c.encoding.empty()) encoded.emplace(c.encoding);
        ASSERT_TRUE(!encoded || encoded->encoder) << c.encoding;
        const CreatePlan made = plan({"src"}, encoded ? encoded->rules : NameRules{});
        EXPECT_EQ(namesOf(made), c.name.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.name});
        EXPECT_EQ(below(made.refusals), c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal});
        EXPECT_TRUE(made.warnings.empty());
    }
}

// The archive holds files in bytewise order of their names, whatever order
// the host lists them in; refusals do not stop the plan, so that one run
// names every file to mend.
TEST_F(CreatePlanning, FilesComeInNameOrderAndEveryRefusalIsTold) {
    makeFile("src/b.txt", "bb");
    makeFile("src/A.txt", "a");
    makeFile("src/sub/c.txt", "ccc");
    makeFile("src/sub-d.txt", "dddd");  // after sub\c.txt in the walk's order, before it in the archive's
    makeFile("src/z\\y", "refused");
    makeFile("src/C:x", "refused");
    const CreatePlan made = plan({"src"});
    EXPECT_EQ(namesOf(made), (std::vector<std::string>{"A.txt", "b.txt", "sub-d.txt", "sub\\c.txt"}));
    EXPECT_EQ(made.totalBytes, 10u);
    ASSERT_EQ(made.files.size(), 4u);
    EXPECT_EQ(made.files[3].size, 3u);
    EXPECT_EQ(made.files[3].hostPath, pathOf("src/sub/c.txt"));
    EXPECT_EQ(below(made.refusals), (std::vector<std::string>{"src/C:x: unsafe name C:x",
                                                               "src/z\\y: a name holds a backslash, which the archive "
                                                               "reads as a folder separator"}));
}

struct CollisionCase {
    const char* label;
    std::vector<std::string> files;
    std::vector<std::string> paths;  // given to pack
    std::vector<std::string> refusals;
};

// Two files that one Windows folder cannot hold apart, or a file where a
// folder goes, would lose one of them on the way back out.
TEST_F(CreatePlanning, NamesThatWouldMeetOnWindowsAreRefused) {
    const std::vector<CollisionCase> cases = {
        {"case aside", {"src/Readme.TXT", "src/readme.txt"}, {"src"},
         {"src/Readme.TXT and src/readme.txt: both would be the entry readme.txt (case aside)"}},
        {"case beyond ASCII", {"src/\xc3\x89t\xc3\xa9.txt", "src/\xc3\xa9t\xc3\xa9.txt"}, {"src"},
         {"src/\xc3\x89t\xc3\xa9.txt and src/\xc3\xa9t\xc3\xa9.txt: both would be the entry \xc3\xa9t\xc3\xa9.txt (case aside)"}},
        {"every pair of three", {"src/A.TXT", "src/A.txt", "src/a.txt"}, {"src"},
         {"src/A.TXT and src/A.txt: both would be the entry A.txt (case aside)",
          "src/A.txt and src/a.txt: both would be the entry a.txt (case aside)"}},
        {"from two paths", {"x/a.txt", "y/a.txt"}, {"x", "y"},
         {"x/a.txt and y/a.txt: both would be the entry a.txt (case aside)"}},
        {"a file where a folder goes", {"x/Data", "y/data/inner.txt"}, {"x", "y"},
         {"x/Data and y/data/inner.txt: Data would be both a file and a folder"}},
        {"a file where a folder's folder goes", {"x/Data", "y/DATA/in/z.txt"}, {"x", "y"},
         {"x/Data and y/DATA/in/z.txt: Data would be both a file and a folder"}},
        {"names that only begin alike", {"src/data", "src/data.txt", "src/database/x"}, {"src"}, {}},
    };
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* top : {"src", "x", "y"}) fs::remove_all(pathOf(top));
        for (const std::string& file : c.files) makeFile(file);
        const CreatePlan made = plan(c.paths);
        EXPECT_EQ(below(made.refusals), c.refusals);
        EXPECT_EQ(made.files.size(), c.files.size());
    }
}

struct FoundCase {
    const char* label;
    std::vector<std::string> paths;  // given to pack
    std::optional<std::string> folder;
    std::vector<std::string> names;
    std::vector<std::string> refusals;
    std::vector<std::string> warnings;
};

// What the walk finds besides files it can pack, and the paths given, alone
// or below a folder (-C).
TEST_F(CreatePlanning, WhatIsNotAFileToPack) {
    const std::string deep = "src/" + std::string(250, 'a') + "/" + std::string(250, 'b') + "/" +
                             std::string(250, 'c') + "/" + std::string(250, 'd') + "/" + std::string(250, 'e');
    makeFile("src/a.txt");
    makeFile("src/sub/b.txt");
    makeFile(deep + "/f");
    fs::create_directories(pathOf("src/empty"));
    fs::create_symlink("a.txt", pathOf("src/link"));
    fs::create_symlink("src/sub/b.txt", pathOf("given-link"));
    ASSERT_EQ(mkfifo(pathOf("src/pipe").c_str(), 0600), 0);
    const std::vector<std::string> insideSrc = {
        deep + ": folder too deep for its files' names to fit an entry",
        "src/link: a symbolic link; only files and folders can be packed",
        "src/pipe: not a regular file or folder",
    };
    const std::vector<FoundCase> cases = {
        {"a tree", {"src"}, std::nullopt, {"a.txt", "sub\\b.txt"}, insideSrc,
         {"src/empty: empty folder, not stored: archives hold files only"}},
        {"a missing path", {"src/a.txt", "nowhere"}, std::nullopt, {"a.txt"}, {"nowhere: no such file or folder"}, {}},
        // Followed when given, and named as given.
        {"a link given", {"given-link"}, std::nullopt, {"given-link"}, {}, {}},
        // Below -C the paths given keep their folders.
        {"a folder below -C", {"./sub//", "a.txt"}, "src", {"a.txt", "sub\\b.txt"}, {}, {}},
        {"a file below -C", {"sub/b.txt"}, "src", {"sub\\b.txt"}, {}, {}},
        {"out of -C", {"../given-link", "sub/../../x", "/etc/hostname"}, "src", {},
         {"../given-link: lies outside the folder of -C", "sub/../../x: lies outside the folder of -C",
          "/etc/hostname: lies outside the folder of -C"},
         {}},
        {"missing below -C", {"nowhere"}, "src", {}, {"src/nowhere: no such file or folder"}, {}},
        {"-C missing", {"a.txt"}, "nowhere", {}, {"nowhere: no such folder"}, {}},
        {"-C a file", {"a.txt"}, "src/a.txt", {}, {"src/a.txt: not a folder"}, {}},
    };
    for (const FoundCase& c : cases) {
        SCOPED_TRACE(c.label);
        const CreatePlan made = plan(c.paths, {}, c.folder);
        EXPECT_EQ(namesOf(made), c.names);
        EXPECT_EQ(below(made.refusals), c.refusals);
        EXPECT_EQ(below(made.warnings), c.warnings);
    }
}

// An entry's size field holds at most 4 GiB less one byte. The files are
// sparse: the plan only looks at their sizes.
TEST_F(CreatePlanning, AFileOf4GiBIsRefusedAndOneByteLessIsNot) {
    makeFile("src/largest");
    makeFile("src/too-large");
    fs::resize_file(pathOf("src/largest"), kLargestFile);
    fs::resize_file(pathOf("src/too-large"), kLargestFile + 1);
    const CreatePlan made = plan({"src"});
    EXPECT_EQ(namesOf(made), std::vector<std::string>{"largest"});
    EXPECT_EQ(made.totalBytes, kLargestFile);
    EXPECT_EQ(below(made.refusals),
              std::vector<std::string>{"src/too-large: 4 GiB or larger; an entry holds less than 4 GiB"});
}

// Globs match names as the tree spells them, before any conversion, so that
// the same globs pick the same files whatever the archive's code page.
TEST_F(CreatePlanning, GlobsMatchTheTreesSpellingAndExcludedFoldersAreNotEntered) {
    makeFile("src/music/caf\xc3\xa9.wav");
    makeFile("src/music/theme.ogg");
    makeFile("src/readme.txt");
    makeFile("src/readme.txt~");
    makeFile("src/.git/HEAD");
    fs::create_symlink("HEAD", pathOf("src/.git/link"));  // refused, were the folder entered
    makeFile("src/only-excluded/x.txt~");                 // no empty folder: its file was left out on purpose
    Encoded encoded("CP1252");
    ASSERT_TRUE(encoded.encoder);
    encoded.rules.storeGlobs = {"**\\caf\xc3\xa9.*", "/*.ogg"};
    encoded.rules.excludeGlobs = {"**\\*~", ".git"};
    const CreatePlan made = plan({"src"}, encoded.rules);
    EXPECT_EQ(namesOf(made), (std::vector<std::string>{"music\\caf\xe9.wav", "music\\theme.ogg", "readme.txt"}));
    ASSERT_EQ(made.files.size(), 3u);
    EXPECT_EQ(made.files[0].treeName, "music\\caf\xc3\xa9.wav");
    EXPECT_TRUE(made.files[0].store);
    EXPECT_FALSE(made.files[1].store) << "/*.ogg matches no name in a folder";
    EXPECT_FALSE(made.files[2].store);
    EXPECT_EQ(below(made.refusals), std::vector<std::string>{});
    EXPECT_EQ(below(made.warnings), std::vector<std::string>{});
}

// The archive being written, and its temporary file, are left out of the
// folder that holds them, and only there.
TEST_F(CreatePlanning, TheArchiveBeingWrittenIsLeftOutOfItsOwnFolderOnly) {
    makeFile("src/a.txt");
    makeFile("src/out.dat");
    makeFile("src/out.dat.new");
    makeFile("src/sub/out.dat");
    const LeftOut leftOut{platform::identifyFile(pathOf("src").c_str()), {"out.dat", "out.dat.new"}};
    const CreatePlan made = plan({"src"}, {}, std::nullopt, leftOut);
    EXPECT_EQ(namesOf(made), (std::vector<std::string>{"a.txt", "sub\\out.dat"}));
    const CreatePlan given = plan({"src/out.dat", "src/a.txt"}, {}, std::nullopt, leftOut);
    EXPECT_EQ(namesOf(given), std::vector<std::string>{"a.txt"});
}

}  // namespace
