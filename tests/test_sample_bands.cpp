#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "CorePrinting.h"
#include "MemoryScratch.h"
#include "SpeFixture.h"
#include "batch/Batch.h"
#include "batch/SpeConversion.h"
#include "batch/Workspace.h"
#include "platform/FileSystem.h"
#include "platform/ScratchFile.h"
#include "spe/BandScratch.h"
#include "spe/SampleBands.h"

using namespace quenlix;
using quenlix::testing::FooterXml;
using quenlix::testing::kNeverFails;
using quenlix::testing::memoryScratch;
using quenlix::testing::MemoryScratch;
using quenlix::testing::newerHeader;
using quenlix::testing::SpeFixture;
using quenlix::testing::TempFolder;
using quenlix::testing::twoRegionFile;
using quenlix::testing::twoRegionFooter;
using quenlix::testing::writeFile;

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
    Banding banding;
    banding.sampleBudget = budget;
    banding.scratch = std::move(scratch);
    StringTables tables;
    Converted converted;
    converted.failure = convertSpe(input, {"m", ".spe"}, XUnit::Wavelength, tables, threads,
                                   &converted.note, workspace, banding);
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

// A newer file of `frames` frames of a 3-pixel region and `more` regions of 2 x 2 pixels after
// it (sharing the second region's sensor mapping of twoRegionFooter), then 4 bytes of metadata.
SpeFixture manyRegionFile(std::size_t more, std::uint32_t frames) {
    FooterXml xml = twoRegionFooter();
    const std::size_t frameBytes = 6 + 8 * more;
    xml.frameCount = std::to_string(frames);
    xml.frameSize = std::to_string(frameBytes);
    xml.frameStride = std::to_string(frameBytes + 4);
    std::string regions;
    for (std::size_t k = 0; k < more; ++k) {
        regions += xml.moreRegions;
    }
    xml.moreRegions = regions;
    SpeFixture f = newerHeader();
    f.samplesU16(pattern<std::uint16_t>((frameBytes + 4) / 2 * frames, true));
    f.footer(xml.text());
    return f;
}

struct FileCase {
    const char* name;
    SpeFixture file;
    bool footer = false;  // a cut would cut it: only the whole file is converted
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
        {"two regions", twoRegionFile(), true},
        {"uncalibrated, x in pixels", framesOf(20, 1, 300, 3).calibration({0.0})},
        {"4 regions x 100 frames", manyRegionFile(3, 100), true},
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
        for (const std::size_t cut :
             file.footer ? std::vector<std::size_t>{file.file.bytes().size()} : cutsOf(file.file)) {
            SpeFixture cutFile = file.file;
            cutFile.truncate(cut);
            const MemorySource input(cutFile.bytes());
            const Converted whole = convert(input, Banding::kDefaultSampleBudget, 0);
            ASSERT_EQ(whole.failure, std::nullopt) << file.name;
            ASSERT_FALSE(whole.tables.empty());
            for (const std::size_t budget : {1, 100, 400, 4096}) {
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
    // A scratch is taken where the bands, summed over the regions, are three or more and a run
    // and a band's slice of one fit the band's memory: not where 3 frames of 40000 pixels are
    // read in bands of at most 4096 bytes, nor for the two regions of two frames, one band each;
    // nor for 50000 runs, a row of which exceeds every budget here, so that each row is read in
    // parts.
    std::set<std::string> expected;
    for (const FileCase& file : fileCases()) {
        expected.insert(file.name);
    }
    expected.erase("40000 px x 3 frames uint16");
    expected.erase("two regions");
    expected.erase("7 px x 50000 frames uint16");
    EXPECT_EQ(scratched, expected);
}

// A scratch that cannot be written to the end, or read back, leaves the bands to the input: the
// tables are the same.
TEST(SampleBands, FailingScratchLeavesTheBandsToTheInput) {
    const SpeFixture file = framesOf(300, 1, 600, 3);
    const MemorySource input(file.bytes());
    const Converted whole = convert(input, Banding::kDefaultSampleBudget, 0);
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
        // Bands of two rows and of three of the 600 runs.
        for (const std::size_t budget : {2400, 4096}) {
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
        std::unique_ptr<ScratchBytes> scratch = make({1000, 0});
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
    EXPECT_EQ(make({std::uint64_t{1} << 62, 0}), nullptr);
    EXPECT_EQ(scratchFilesIn((folder.path() / "missing").string())({1000, 0}), nullptr);
    // The tables beside it count: no scratch where they would take the rest of the room, nor
    // where the two cannot even be added up.
    const std::optional<std::uint64_t> free = platform::freeSpace(folder.path().string());
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(make({1000, *free}), nullptr);
    EXPECT_EQ(make({1000, ~std::uint64_t{0}}), nullptr);
    EXPECT_NE(make({1000, *free / 4}), nullptr);
}

// The room a scratch asks for holds the tables beside it at their largest: float samples whose
// cells are long (about 1.2e19: 25 characters for 4 bytes) and the longest a float makes
// (-1.3e36, just below where the text turns scientific), in counts, as a small first run leaves
// them.
TEST(SampleBands, ScratchAsksRoomForTheLargestTables) {
    for (const float value : {1.2e19f, -1.329e36f, -3.4e38f}) {
        SpeFixture file;
        file.calibration({500.0, 0.1}).xdim(40).frames(300).datatype(0);
        std::vector<float> samples(40 * 300, value);
        std::fill_n(samples.begin(), 40, 1.0f);
        file.samplesF32(samples);
        const MemorySource input(file.bytes());
        MemoryScratch::Use use;
        const Converted converted = convert(input, 4096, 0, memoryScratch(use));
        ASSERT_EQ(use.made, 1u) << value;
        ASSERT_EQ(converted.tables.size(), 1u);
        EXPECT_EQ(use.room.scratchBytes, 40u * 300 * 4);
        EXPECT_GE(use.room.tableBytes, converted.tables[0].size()) << value;
    }
}

namespace {

// The bytes a conversion reads of its input.
class CountingSource final : public ByteSource {
  public:
    explicit CountingSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        const std::size_t got = bytes_.read(offset, into);
        readBytes += got;
        return got;
    }
    mutable std::uint64_t readBytes = 0;

  private:
    MemorySource bytes_;
};

}  // namespace

// A file of many regions is walked once for all of them into the scratch, not once per region:
// 17 regions read about the file's samples once (and the first run of each), where a walk per
// region read them 17 times.
TEST(SampleBands, ManyRegionsWalkTheInputOnce) {
    const SpeFixture file = manyRegionFile(16, 2000);
    const std::uint64_t sampleBytes = (6 + 8 * 16 + 4) * 2000;
    CountingSource input(file.bytes());
    const Converted whole = convert(input, Banding::kDefaultSampleBudget, 0);
    ASSERT_EQ(whole.failure, std::nullopt);
    ASSERT_EQ(whole.tables.size(), 17u);
    input.readBytes = 0;
    MemoryScratch::Use use;
    EXPECT_TRUE(convert(input, 64 << 10, 0, memoryScratch(use)) == whole);
    EXPECT_EQ(use.made, 1u);
    EXPECT_LT(input.readBytes, sampleBytes + sampleBytes / 4 + file.bytes().size() - sampleBytes);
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

// However many runs a file has, a band holds no more than the budget: where one row of every
// run exceeds it (a kinetic series of a one-pixel spectrum), a band holds that row of as many
// runs as fit.
TEST(SampleBands, BandMemoryStaysWithinTheBudget) {
    struct Case {
        const char* name;
        SampleType type;
        std::size_t pixels;
        std::size_t frames;
        std::size_t budget;
    };
    const Case cases[] = {
        {"1 px x 100000 frames float", SampleType::Float32, 1, 100000, 4096},
        {"1 px x 100000 frames uint16", SampleType::UInt16, 1, 100000, 4096},
        {"3 px x 50000 frames int32", SampleType::Int32, 3, 50000, 1000},
        {"a budget below one sample", SampleType::Float32, 1, 10, 1},
        {"1340 px x 1000 frames uint16", SampleType::UInt16, 1340, 1000, 1 << 20},
    };
    for (const Case& c : cases) {
        SampleLayout layout;
        layout.type = c.type;
        layout.pixels = c.pixels;
        layout.frames = c.frames;
        layout.frameStride = layout.rowBytes();
        const SampleExtent samples(layout, layout.frames * layout.frameStride);
        BufferPool pool;
        const BandMemory memory = bandMemory({samples}, c.budget, pool);
        EXPECT_LE(memory.band->capacity(), std::max(c.budget, sampleWidth(c.type))) << c.name;
        EXPECT_LE(memory.staging.capacity(), c.budget) << c.name;
    }
}

namespace {

// A file read through `file`, changed by `change` after the first read of its samples: between
// two bands, or during the walk into a scratch.
class ChangedAfterFirstBand final : public ByteSource {
  public:
    ChangedAfterFirstBand(platform::FileSource file, std::function<void()> change)
        : file_(std::move(file)), change_(std::move(change)) {}
    std::uint64_t size() const override { return file_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        const std::size_t got = file_.read(offset, into);
        if (offset >= 4100 && ++sampleReads_ == 2 && change_) {
            change_();  // the first read of the samples is the first run, which sets the scale
        }
        return got;
    }
    bool unchangedSinceOpened() const override { return file_.unchangedSinceOpened(); }

  private:
    platform::FileSource file_;
    std::function<void()> change_;
    mutable int sampleReads_ = 0;
};

}  // namespace

// A file written while its bands are read fails as unreadable rather than giving a table of two
// acquisitions: rewritten in place, or cut and written again as a copy does, also with its
// time set back. One deleted, or with another renamed over it, keeps its bytes behind the open
// file: that one converts, from the bytes first opened.
TEST(SampleBands, InputWrittenDuringTheBandsFails) {
    TempFolder folder;
    const auto path = folder.path() / "m.spe";
    const SpeFixture file = framesOf(300, 1, 600, 3);
    const SpeFixture other = framesOf(300, 1, 600, 2);
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    const auto bytesOf = [](const SpeFixture& f) {
        return std::string(f.bytes().begin(), f.bytes().end());
    };
    const auto overwrite = [&](bool truncate) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out |
                                   (truncate ? std::ios::trunc : std::ios::openmode{}));
        out << bytesOf(other);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool fails;
    };
    const Case cases[] = {
        {"nothing written", nullptr, false},
        {"rewritten in place", [&] { overwrite(false); }, true},
        {"cut and written again", [&] { overwrite(true); }, true},
        {"written, its time set back",
         [&] {
             overwrite(false);
             std::filesystem::last_write_time(path, old);
         },
         true},
        {"deleted", [&] { std::filesystem::remove(path); }, false},
#ifndef _WIN32  // Windows refuses to rename over a file that is open
        {"another file renamed over it",
         [&] {
             writeFile(folder.path() / "new.spe", bytesOf(other));
             std::filesystem::rename(folder.path() / "new.spe", path);
         },
         false},
#endif
    };
    const Converted expected = convert(MemorySource(file.bytes()), 1 << 30, 0);
    for (const Case& c : cases) {
        for (const bool scratch : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (scratch ? ", through a scratch" : ""));
            writeFile(path, bytesOf(file));
            // Written long ago: the change is then seen even where the system's clock is coarse.
            std::filesystem::last_write_time(path, old);
            std::optional<platform::FileSource> opened = platform::openRegularFile(path.string());
            ASSERT_TRUE(opened.has_value());
            const ChangedAfterFirstBand input(std::move(*opened), c.change);
            MemoryScratch::Use use;
            const Converted converted =
                convert(input, 2400, 0, scratch ? memoryScratch(use) : nullptr);
            EXPECT_EQ(use.made, scratch ? 1u : 0u);
            if (c.fails) {
                EXPECT_EQ(converted.failure, Failure::InputNotReadable);
            } else {
                EXPECT_TRUE(converted == expected);
            }
        }
    }
}
