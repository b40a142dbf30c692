#include <gtest/gtest.h>

#include <ostream>

#include "entry/EntryNames.h"

using quenlix::deriveEntryNames;
using quenlix::PathStyle;

namespace {

struct NamesCase {
    PathStyle style;
    const char* entry;
    const char* outputFolder;
    const char* baseName;
    const char* extension;
    const char* inputPath;
    const char* outputPath;
};

// Printed in the test list, which CTest reads line by line: the texts are quoted, as a line ending
// in "\" would run into the next one there and hide a case.
std::ostream& operator<<(std::ostream& os, const NamesCase& c) {
    return os << (c.style == PathStyle::Windows ? "windows \"" : "posix \"") << c.entry
              << "\" -> \"" << c.outputFolder << '"';
}

class EntryNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(EntryNamesTest, DerivesAllNames) {
    const NamesCase& c = GetParam();
    const auto names = deriveEntryNames(c.entry, c.outputFolder, c.style);
    EXPECT_EQ(names.baseName, c.baseName);
    EXPECT_EQ(names.extension, c.extension);
    EXPECT_EQ(names.inputPath, c.inputPath);
    EXPECT_EQ(names.outputPath, c.outputPath);
}

constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;

INSTANTIATE_TEST_SUITE_P(
    WindowsAndPosix, EntryNamesTest,
    ::testing::Values(
        NamesCase{W, R"(D:\data\a.SPE)", "", "a", ".SPE", R"(D:\data\a.spe)", R"(D:\data\a.txt)"},
        NamesCase{P, "/data/a.SPE", "", "a", ".SPE", "/data/a.spe", "/data/a.txt"},
        NamesCase{W, R"(D:\data\a.b.spe)", "", "a.b", ".spe", R"(D:\data\a.b.spe)",
                  R"(D:\data\a.b.txt)"},
        NamesCase{P, "/data/a.b.spe", "", "a.b", ".spe", "/data/a.b.spe", "/data/a.b.txt"},
        // No dot: the base name is empty and the extension is the whole entry.
        NamesCase{W, R"(D:\data\noext)", "", "", R"(D:\data\noext)", R"(D:\data\.spe)",
                  R"(D:\data\.txt)"},
        NamesCase{P, "/data/noext", "", "", "/data/noext", "/data/.spe", "/data/.txt"},
        // The last dot inside a folder name.
        NamesCase{W, R"(D:\run.2\scan)", "", "", R"(.2\scan)", R"(D:\run.2\.spe)",
                  R"(D:\run.2\.txt)"},
        NamesCase{P, "/run.2/scan", "", "", ".2/scan", "/run.2/.spe", "/run.2/.txt"},
        // An output folder ending in a separator gets a second one.
        NamesCase{W, R"(D:\data\a.SPE)", R"(C:\)", "a", ".SPE", R"(D:\data\a.spe)", R"(C:\\a.txt)"},
        NamesCase{P, "/data/a.SPE", "/", "a", ".SPE", "/data/a.spe", "//a.txt"},
        NamesCase{W, R"(D:\data\a.SPE)", R"(E:\out)", "a", ".SPE", R"(D:\data\a.spe)",
                  R"(E:\out\a.txt)"},
        NamesCase{P, "/data/a.SPE", "/out", "a", ".SPE", "/data/a.spe", "/out/a.txt"},
        // Windows takes "/" as a separator too; POSIX keeps "\" as part of a name.
        NamesCase{W, "D:/data/a.spe", "", "a", ".spe", "D:/data/a.spe", "D:/data/a.txt"},
        NamesCase{P, R"(dir\a.spe)", "", R"(dir\a)", ".spe", R"(dir\a.spe)", R"(dir\a.txt)"},
        // No folder part: the file is looked for in the current folder.
        NamesCase{P, "probe1.SPE", "", "probe1", ".SPE", "probe1.spe", "probe1.txt"},
        NamesCase{P, "", "", "", "", ".spe", ".txt"},
        NamesCase{P, "/data/.hidden", "", "", ".hidden", "/data/.spe", "/data/.txt"}));

TEST(EntryNames, FolderPartKeepsTheLastSeparator) {
    EXPECT_EQ(deriveEntryNames(R"(D:\data\a.SPE)", "", W).folder, R"(D:\data\)");
    EXPECT_EQ(deriveEntryNames("/data/a.SPE", "", P).folder, "/data/");
    EXPECT_EQ(deriveEntryNames("a.SPE", "", P).folder, "");
}

TEST(EntryNames, RegionTablesLieBesideTheFirstTable) {
    EXPECT_EQ(regionOutputPath(deriveEntryNames(R"(D:\data\a.SPE)", R"(E:\out)", W), 2),
              R"(E:\out\a_roi2.txt)");
    EXPECT_EQ(regionOutputPath(deriveEntryNames("/data/a.b.SPE", "", P), 12),
              "/data/a.b_roi12.txt");
    EXPECT_EQ(regionOutputPath(deriveEntryNames("", "", P), 3), "_roi3.txt");
}

// The table's format chooses its extension, the first table's and every region's alike; the
// entry's own extension stays what it was.
TEST(EntryNames, TheFormatChoosesTheTablesExtension) {
    const struct {
        quenlix::TableFormat format;
        const char* outputPath;
        const char* region2;
    } cases[] = {
        {quenlix::TableFormat::Text, "/out/a.b.txt", "/out/a.b_roi2.txt"},
        {quenlix::TableFormat::Csv, "/out/a.b.csv", "/out/a.b_roi2.csv"},
        {quenlix::TableFormat::CsvGerman, "/out/a.b.csv", "/out/a.b_roi2.csv"},
        {quenlix::TableFormat::Jcamp, "/out/a.b.jdx", "/out/a.b_roi2.jdx"},
    };
    for (const auto& c : cases) {
        const auto names = deriveEntryNames("/data/a.b.txt", "/out", P, c.format);
        EXPECT_EQ(names.outputPath, c.outputPath);
        EXPECT_EQ(names.extension, ".txt");
        EXPECT_EQ(names.inputPath, "/data/a.b.spe");
        EXPECT_EQ(regionOutputPath(names, 2), c.region2);
    }
}

}  // namespace
