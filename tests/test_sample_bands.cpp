#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "BandScratch.h"
#include "Batch.h"
#include "CorePrinting.h"
#include "MemoryScratch.h"
#include "SampleBands.h"
#include "SpeFixture.h"
#include "Workspace.h"

using namespace quenlix;
using quenlix::testing::kNeverFails;
using quenlix::testing::memoryScratch;
using quenlix::testing::MemoryScratch;
using quenlix::testing::SpeFixture;
using quenlix::testing::TempFolder;
using quenlix::testing::twoRegionFile;

namespace {

struct Converted {
    std::optional<Failure> failure;
    std::optional<EntryNote> note;
    std::vector<std::string> tables;

    bool operator==(const Converted&) const = default;
};

// The tables of `input`, its samples held whole when `budget` covers them, else read a band of
// rows at a time within `budget` bytes, many bands through a scratch from `scratch` if any.
Converted convert(const ByteSource& input, std::size_t budget, unsigned threads,
                  ScratchMaker scratch = nullptr) {
    Workspace workspace;
    workspace.sampleBudget = budget;
    workspace.scratch = std::move(scratch);
    StringTables tables;
    Converted converted;
    converted.failure = convertSpe(input, {"m", ".spe"}, XUnit::Wavelength, tables, threads,
                                   &converted.note, workspace);
    for (const StringSink& table : tables.tables) {
        converted.tables.push_back(table.text);
    }
    return converted;
}

// Samples that differ from run to run and pixel to pixel, some of them above the kcounts
// threshold where `large`.
template <typename T>
std::vector<T> pattern(std::size_t count, bool large) {
    std::vector<T> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::int64_t>((i * 2654435761u) % 2003) - (large ? 0 : 900);
        values[i] = static_cast<T>(large ? v * 7 : v);
    }
    return values;
}

SpeFixture framesOf(std::uint16_t pixels, std::uint16_t rows, std::uint32_t frames,
                    std::int16_t datatype) {
    SpeFixture f;
    f.calibration({500.0, 0.1}).xdim(pixels).ydim(rows).frames(frames).datatype(datatype);
    const std::size_t count = std::size_t{pixels} * std::max<std::uint16_t>(rows, 1) * frames;
    switch (datatype) {
        case 0:
            return f.samplesF32(pattern<float>(count, false));
        case 1:
            return f.samplesI32(pattern<std::int32_t>(count, true));
        case 2:
            return f.samplesI16(pattern<std::int16_t>(count, false));
        default:
            return f.samplesU16(pattern<std::uint16_t>(count, true));
    }
}

struct FileCase {
    const char* name;
    SpeFixture file;
};

// Shapes the bands have to cut: many runs of few pixels (a row in parts, several threads),
// runs far apart (read one by one), frames of several rows, regions with metadata between
// frames, every sample type.
std::vector<FileCase> fileCases() {
    return {
        {"7 px x 50000 frames uint16", framesOf(7, 1, 50000, 3)},
        {"300 px x 600 frames int16", framesOf(300, 1, 600, 2)},
        {"33 px x 1000 frames float", framesOf(33, 1, 1000, 0)},
        {"5 px x 3 rows x 200 frames int32", framesOf(5, 3, 200, 1)},
        {"40000 px x 3 frames uint16", framesOf(40000, 1, 3, 3)},
        {"two regions", twoRegionFile()},
        {"uncalibrated, x in pixels", framesOf(20, 1, 300, 3).calibration({0.0})},
    };
}

// Where a file is cut: its whole, inside the first run, inside a later frame, and one sample
// short of its end.
std::vector<std::size_t> cutsOf(const SpeFixture& file) {
    const std::size_t size = file.bytes().size();
    const std::size_t samples = size - 4100;
    return {size, 4100 + 3, 4100 + samples / 2 + 1, size - 2};
}

}  // namespace

// Read a band at a time, whatever the budget and the threads, with a scratch or without, a table
// is the one made of the samples held whole, byte for byte, also for a file cut short.
TEST(SampleBands, TablesAreThoseOfTheSamplesHeldWhole) {
    std::set<std::string> scratched;
    for (const FileCase& file : fileCases()) {
        const bool footer = file.file.bytes().size() < 5000;  // a cut would cut its footer
        for (const std::size_t cut :
             footer ? std::vector<std::size_t>{file.file.bytes().size()} : cutsOf(file.file)) {
            SpeFixture cutFile = file.file;
            cutFile.truncate(cut);
            const MemorySource input(cutFile.bytes());
            const Converted whole = convert(input, Workspace::kDefaultSampleBudget, 0);
            ASSERT_EQ(whole.failure, std::nullopt) << file.name;
            ASSERT_FALSE(whole.tables.empty());
            for (const std::size_t budget : {1, 100, 4096}) {
                for (const unsigned threads : {0u, 2u}) {
                    SCOPED_TRACE(std::string(file.name) + ", cut at " + std::to_string(cut) +
                                 ", budget " + std::to_string(budget) + ", threads " +
                                 std::to_string(threads));
                    const Converted banded = convert(input, budget, threads);
                    EXPECT_EQ(banded.failure, std::nullopt);
                    EXPECT_TRUE(banded == whole);
                    MemoryScratch::Use use;
                    EXPECT_TRUE(convert(input, budget, threads, memoryScratch(use)) == whole);
                    if (use.made != 0) {
                        scratched.insert(file.name);
                        // Every band read back, whole, from the scratch rather than the input.
                        EXPECT_GT(use.written, 0u);
                        EXPECT_GE(use.read, use.written);
                    }
                }
            }
        }
    }
    // A scratch is taken where a run and a band's slice of one fit the band's memory: not where
    // 3 frames of 40000 pixels are read in bands of at most 4096 bytes, nor for the two regions
    // of 3 and 2 pixels of two frames, with a band buffer of 4 bytes at most.
    std::set<std::string> expected;
    for (const FileCase& file : fileCases()) {
        expected.insert(file.name);
    }
    expected.erase("40000 px x 3 frames uint16");
    expected.erase("two regions");
    EXPECT_EQ(scratched, expected);
}

// A scratch that cannot be written to the end, or read back, leaves the bands to the input: the
// tables are the same.
TEST(SampleBands, FailingScratchLeavesTheBandsToTheInput) {
    const SpeFixture file = framesOf(300, 1, 600, 3);
    const MemorySource input(file.bytes());
    const Converted whole = convert(input, Workspace::kDefaultSampleBudget, 0);
    const std::uint64_t sampleBytes = 300 * 600 * 2;
    struct Case {
        const char* name;
        std::uint64_t failWritesFrom;
        bool failReads;
    };
    const Case cases[] = {
        {"the first write fails", 0, false},
        {"a write half-way fails", sampleBytes / 2, false},
        {"the last write fails", sampleBytes - 1, false},
        {"every read fails", kNeverFails, true},
    };
    for (const Case& c : cases) {
        for (const std::size_t budget : {100, 4096}) {
            SCOPED_TRACE(std::string(c.name) + ", budget " + std::to_string(budget));
            MemoryScratch::Use use;
            EXPECT_TRUE(convert(input, budget, 0,
                                memoryScratch(use, c.failWritesFrom, c.failReads)) == whole);
            EXPECT_EQ(use.made, 1u);
        }
    }
}

// A scratch file holds what was written where it was written, has no name in its folder, and is
// gone with the scratch; a scratch is not made where the folder lacks room for it and a table.
TEST(SampleBands, ScratchFileInTheTablesFolder) {
    TempFolder folder;
    const ScratchMaker make = scratchFilesIn(folder.path().string());
    {
        std::unique_ptr<ScratchBytes> scratch = make(1000);
        ASSERT_NE(scratch, nullptr);
        const std::vector<std::uint8_t> first{1, 2, 3, 4, 5};
        const std::vector<std::uint8_t> later(70000, 7);
        ASSERT_TRUE(scratch->write(100000, later));
        ASSERT_TRUE(scratch->write(3, first));
        EXPECT_EQ(scratch->size(), 170000u);
        std::vector<std::uint8_t> back(8);
        ASSERT_EQ(scratch->read(0, back), 8u);
        EXPECT_EQ(back, (std::vector<std::uint8_t>{0, 0, 0, 1, 2, 3, 4, 5}));
        std::vector<std::uint8_t> laterBack(70000);
        ASSERT_EQ(scratch->read(100000, laterBack), 70000u);
        EXPECT_EQ(laterBack, later);
        EXPECT_EQ(scratch->read(170000, back), 0u);
#ifndef _WIN32
        EXPECT_TRUE(folder.list().empty());  // no name at all (Windows: a hidden one, unshared)
#endif
    }
    EXPECT_TRUE(folder.list().empty());
    EXPECT_EQ(make(std::uint64_t{1} << 62), nullptr);
    EXPECT_EQ(scratchFilesIn((folder.path() / "missing").string())(1000), nullptr);
}

namespace {

// A file whose reads stop short from `failFrom` on, as a disk that fails there would, while its
// size still says it holds everything.
class FailingSource final : public ByteSource {
  public:
    FailingSource(const std::vector<std::uint8_t>& bytes, std::uint64_t failFrom)
        : bytes_(bytes), failFrom_(failFrom) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        if (offset >= failFrom_) {
            return 0;
        }
        const std::size_t readable = static_cast<std::size_t>(failFrom_ - offset);
        return bytes_.read(offset, into.first(std::min(into.size(), readable)));
    }

  private:
    MemorySource bytes_;
    std::uint64_t failFrom_;
};

}  // namespace

// A read that fails part-way through the samples fails the file as unreadable, whichever band
// it hits, rather than giving a table that passes the failure off as a file cut short.
TEST(SampleBands, ReadErrorFailsTheFile) {
    const SpeFixture file = framesOf(300, 1, 600, 3);
    const std::size_t size = file.bytes().size();
    for (const std::size_t failFrom :
         {std::size_t{4100}, std::size_t{4100 + 301}, std::size_t{4100 + 600 * 300}, size - 1}) {
        for (const std::size_t budget : {1, 100, 100000}) {
            SCOPED_TRACE("fails from " + std::to_string(failFrom) + ", budget " +
                         std::to_string(budget));
            const FailingSource input(file.bytes(), failFrom);
            EXPECT_EQ(convert(input, budget, 0).failure, Failure::InputNotReadable);
            EXPECT_EQ(convert(input, budget, 2).failure, Failure::InputNotReadable);
            MemoryScratch::Use use;
            EXPECT_EQ(convert(input, budget, 0, memoryScratch(use)).failure,
                      Failure::InputNotReadable);
        }
    }
}

// A band holds as many rows of every run as the budget allows: at least one, at most all,
// whole register groups (16 bytes) of each run where it holds more than one and not all rows.
TEST(SampleBands, BandRowsFollowTheBudget) {
    struct Case {
        SampleType type;
        std::size_t pixels;
        std::size_t runs;
        std::size_t budget;
        std::size_t rows;
    };
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const Case cases[] = {
        {SampleType::UInt16, 1340, 1000, 160 * MiB, 1340},    // everything at once
        {SampleType::UInt16, 1340, 800000, 160 * MiB, 104},   // 104 rows fit: 13 groups
        {SampleType::UInt16, 1340, 1602600, 160 * MiB, 48},   // 52 rows fit: 6 groups
        {SampleType::UInt16, 1340, 100000000, 160 * MiB, 1},  // not even one row fits
        {SampleType::Float32, 100, 10, 120, 3},               // less than a group
        {SampleType::Float32, 100, 10, 200, 4},               // 5 rows fit: one group
        {SampleType::UInt16, 100, 10, 1000, 48},              // 50 rows fit: 6 groups
        {SampleType::Int32, 100, 10, 3000, 72},               // 75 rows fit: 18 groups
        {SampleType::UInt16, 0, 10, 1000, 1},                 // no pixels
        {SampleType::UInt16, 40, 0, 1000, 40},                // no runs
    };
    for (const Case& c : cases) {
        SampleLayout layout;
        layout.type = c.type;
        layout.pixels = c.pixels;
        EXPECT_EQ(bandRows(layout, c.runs, c.budget), c.rows)
            << c.pixels << " pixels, " << c.runs << " runs, budget " << c.budget;
        const std::size_t width = sampleWidth(c.type);
        if (c.rows > 1) {
            EXPECT_LE(c.rows * c.runs * width, c.budget);
        }
    }
}
