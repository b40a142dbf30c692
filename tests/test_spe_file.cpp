#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "SpeFixture.h"
#include "platform/ByteBuffer.h"
#include "platform/FileSystem.h"
#include "spe/SampleBlock.h"
#include "spe/SpeHeader.h"

using namespace quenlix;
using quenlix::testing::SpeFixture;
using quenlix::testing::TempFolder;

namespace {

// Reads the fixture's header and its samples as the conversion does.
struct ReadBack {
    HeaderRead header;
    SampleBlock samples;
};

ReadBack readBack(const SpeFixture& fixture) {
    const MemorySource in(fixture.bytes());
    ReadBack result;
    result.header = readSpeHeader(in);
    result.samples =
        SampleBlock::read(in, kSpeHeaderSize, headerSampleLayout(result.header.header));
    return result;
}

TEST(SpeHeader, ReadsEveryFieldAtItsOffset) {
    SpeFixture f;
    f.xDimDet(1024).exposure(0.25f).xdim(335).datatype(2).frames(70007).startx(101).groupx(4);
    f.ydim(100);
    f.calibration({500, 0.1, -1e-5, 2e-9, 3e-13, 4e-17}).laser(785.0);
    const SpeHeader h = readBack(f).header.header;
    EXPECT_EQ(h.xDimDet, 1024);
    EXPECT_EQ(h.exp_sec, 0.25f);
    EXPECT_EQ(h.xdim, 335);
    EXPECT_EQ(h.datatype, 2);
    EXPECT_EQ(h.ydim, 100);
    EXPECT_EQ(h.NumFrames, 70007u);  // the whole 32-bit field
    EXPECT_EQ(h.startx, 101);
    EXPECT_EQ(h.groupx, 4);
    EXPECT_EQ(h.WinView_id, 0x01234567);
    EXPECT_EQ(h.polynom_order, 5);
    EXPECT_EQ(h.polynom_coeff[0], 500);
    EXPECT_EQ(h.polynom_coeff[5], 4e-17);
    EXPECT_EQ(h.laser_position, 785.0);
}

TEST(SpeHeader, LayoutTakesRowsAndTheWholeFrameCount) {
    struct Case {
        std::uint16_t xdim;
        std::uint16_t ydim;
        std::uint32_t frames;
        std::size_t layoutFrames;
        std::size_t rows;
        std::size_t stride;
    };
    for (const Case& c : {
             Case{4, 1, 65537, 65537, 1, 8},
             Case{4, 0, 2, 2, 1, 8},  // no row count: one row
             Case{4, 3, 2, 2, 3, 24},
             Case{1340, 100, 0xFFFFFFFF, 0xFFFFFFFF, 100, 268000},
             // Without pixels the headings stay one per frame of the low 16 bits, rows ignored.
             Case{0, 7, 65539, 3, 1, 0},
         }) {
        SpeFixture f;
        f.datatype(3).xdim(c.xdim).ydim(c.ydim).frames(c.frames);
        const SampleLayout layout = headerSampleLayout(readBack(f).header.header);
        EXPECT_EQ(layout.frames, c.layoutFrames) << c.xdim << " x " << c.ydim;
        EXPECT_EQ(layout.rows, c.rows) << c.xdim << " x " << c.ydim;
        EXPECT_EQ(layout.frameStride, c.stride) << c.xdim << " x " << c.ydim;
    }
}

TEST(SpeHeader, IdentifierCheckNeedsTheFourBytes) {
    struct Case {
        std::size_t size;
        std::int32_t identifier;
        bool accepted;
    };
    for (const Case c :
         {Case{4100, 0x01234567, true}, Case{3000, 0x01234567, true}, Case{2999, 0x01234567, false},
          Case{0, 0x01234567, false}, Case{4100, 0x67452301, false}, Case{4100, 0, false}}) {
        SpeFixture f;
        f.identifier(c.identifier).truncate(c.size);
        const HeaderRead read = readBack(f).header;
        EXPECT_EQ(read.bytesRead, c.size);
        EXPECT_EQ(identifierOk(read), c.accepted) << c.size << " bytes";
    }
}

TEST(SpeHeader, AcceptsAnyOtherContentWithTheIdentifier) {
    SpeFixture f;
    f.datatype(-7).xdim(0).frames(0).order(200);
    EXPECT_TRUE(identifierOk(readBack(f).header));
}

TEST(SampleDecoding, ByDatatype) {
    struct Case {
        std::int16_t datatype;
        std::vector<std::uint8_t> bytes;
        double expected;
    };
    for (const Case& c :
         {Case{2, {0xFF, 0xFF}, -1.0}, Case{3, {0xFF, 0xFF}, 65535.0},
          Case{0, {0x00, 0x00, 0x80, 0x3F}, 1.0}, Case{1, {0xFF, 0xFF, 0xFF, 0xFF}, -1.0},
          Case{7, {0xFE, 0xFF, 0xFF, 0xFF}, -2.0}, Case{8, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
          Case{-1, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
          Case{1, {0x67, 0x45, 0x23, 0x01}, 19088743.0}}) {
        SpeFixture f;
        f.datatype(c.datatype).xdim(1).frames(1).rawBytes(c.bytes);
        const SampleBlock samples = readBack(f).samples;
        ASSERT_TRUE(samples.has(0, 0)) << "datatype " << c.datatype;
        EXPECT_EQ(samples.valueAt(0, 0), c.expected) << "datatype " << c.datatype;
        EXPECT_EQ(samples.isInteger(), c.datatype != 0);
        if (samples.isInteger()) {
            EXPECT_EQ(static_cast<double>(samples.integerAt(0, 0)), c.expected);
        }
    }
}

TEST(SampleBlock, ReadsAllSamplesTheFileHolds) {
    // 100000 bytes of 4-byte samples: 25000 samples, more than an old 90000-byte limit.
    std::vector<std::int32_t> values(25000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::int32_t>(i);
    }
    SpeFixture f;
    f.datatype(1).xdim(1000).frames(25).samplesI32(values);
    const SampleBlock samples = readBack(f).samples;
    EXPECT_EQ(samples.runsPresent(), 25u);
    EXPECT_EQ(samples.integerAt(24, 999), 24999);
    EXPECT_EQ(samples.integerAt(22, 500), 22500);
}

// A large read is shared between two threads (from 8 MiB on): the bytes must be the file's, in
// order, whatever the size and however it splits.
TEST(SampleBlock, LargeReadsGiveTheFilesBytesInOrder) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (const std::size_t size : {8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 3, 13 * kMiB + 1001}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        }
        SpeFixture f;
        // One-byte steps are not a sample type: 16-bit samples, and an odd size cut short.
        f.datatype(3).xdim(1024).frames(static_cast<std::uint32_t>(size / 2048 + 1));
        f.rawBytes(bytes);
        TempFolder folder;
        f.writeTo(folder / "f.spe");
        const std::optional<platform::FileSource> in = platform::openRegularFile(folder / "f.spe");
        ASSERT_TRUE(in);
        const HeaderRead header = readSpeHeader(*in);
        const SampleBlock samples =
            SampleBlock::read(*in, kSpeHeaderSize, headerSampleLayout(header.header));
        const std::size_t held = size / 2;
        EXPECT_TRUE(samples.has(held / 1024 - (held % 1024 == 0 ? 1 : 0), (held - 1) % 1024));
        EXPECT_FALSE(samples.has(held / 1024, held % 1024)) << size << " bytes";
        bool same = true;
        for (std::size_t i = 0; i < held && same; ++i) {
            same = samples.integerAt(i / 1024, i % 1024) == bytes[2 * i] + 256 * bytes[2 * i + 1];
        }
        EXPECT_TRUE(same) << size << " bytes";
    }
}

TEST(SampleBlock, CountsOnlyWholeSamples) {
    // 7 bytes of 2-byte samples hold 3 samples.
    SpeFixture f;
    f.datatype(3).xdim(2).frames(4).rawBytes({1, 0, 2, 0, 3, 0, 4});
    const SampleBlock samples = readBack(f).samples;
    EXPECT_TRUE(samples.has(0, 0));
    EXPECT_TRUE(samples.has(0, 1));
    EXPECT_TRUE(samples.has(1, 0));
    EXPECT_FALSE(samples.has(1, 1));
    EXPECT_FALSE(samples.has(2, 0));
    EXPECT_EQ(samples.runsPresent(), 2u);
}

TEST(SampleBlock, HugeClaimsOverFewBytesStaySmall) {
    for (const std::uint16_t rows : {1, 65535}) {
        SpeFixture f;
        f.datatype(1).xdim(65535).ydim(rows).frames(0xFFFFFFFF);
        f.rawBytes(std::vector<std::uint8_t>(10, 7));
        const SampleBlock samples = readBack(f).samples;
        EXPECT_EQ(samples.runsPresent(), 1u) << rows << " rows";
        EXPECT_EQ(samples.completeRuns(), 0u) << rows << " rows";
        EXPECT_TRUE(samples.has(0, 1));
        EXPECT_FALSE(samples.has(0, 2));
        // The last run's offset would wrap around 64 bits if it were computed.
        EXPECT_FALSE(samples.has(samples.layout().runs() - 1, 0));
    }
}

TEST(SampleBlock, RunsAreTheRowsOfEveryFrameInFileOrder) {
    // 2 pixels x 3 rows x 2 frames, sample i holds i; the file ends inside run 4.
    SpeFixture f;
    f.datatype(3).xdim(2).ydim(3).frames(2).samplesU16({0, 1, 2, 3, 4, 5, 6, 7, 8});
    const SampleBlock samples = readBack(f).samples;
    EXPECT_EQ(samples.layout().runs(), 6u);
    EXPECT_EQ(samples.integerAt(2, 1), 5);  // frame 0, row 2
    EXPECT_EQ(samples.integerAt(3, 0), 6);  // frame 1, row 0
    EXPECT_EQ(samples.integerAt(4, 0), 8);
    EXPECT_FALSE(samples.has(4, 1));
    EXPECT_EQ(samples.completeRuns(), 4u);
    EXPECT_EQ(samples.runsPresent(), 5u);
}

TEST(SampleBlock, RegionsShareTheFramesBytes) {
    // Frames of 10 bytes: a region of 1 x 2 uint16 at byte 0, one of 2 x 1 at byte 4, then
    // 2 bytes of metadata.
    SampleLayout first{SampleType::UInt16, 1, 2, 2, 10, 0};
    SampleLayout second{SampleType::UInt16, 2, 1, 2, 10, 4};
    const std::vector<std::uint8_t> bytes{1, 0, 2, 0, 3, 0, 4, 0, 9, 9,  //
                                          5, 0, 6, 0, 7, 0, 8, 0};
    ByteBuffer buffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    buffer.setSize(bytes.size());
    const SampleBlock block(second, std::move(buffer));
    EXPECT_EQ(block.integerAt(1, 1), 8);
    EXPECT_EQ(block.completeRuns(), 2u);
    const SampleBlock region = block.region(first);
    EXPECT_EQ(region.integerAt(1, 0), 2);
    EXPECT_EQ(region.integerAt(2, 0), 5);
    EXPECT_EQ(region.completeRuns(), 4u);
}

TEST(SampleBlock, FramesWithoutPixelsAreAllPresent) {
    SpeFixture f;
    f.xdim(0).frames(3);
    EXPECT_EQ(readBack(f).samples.runsPresent(), 3u);
}

// Large buffers give their memory to later ones of their pool (one conversion's input and
// tables to the next): a buffer taken again must have room for all it was asked for, and buffers
// alive at the same time must never share bytes, whatever the mix of sizes released and asked
// for.
TEST(ByteBuffer, MemoryGivenBackServesLaterBuffersApart) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    BufferPool pool;  // outlives every buffer below
    const std::vector<std::size_t> released{3 * kMiB, 9 * kMiB, 1 * kMiB, 20 * kMiB};
    const std::vector<std::size_t> asked{2 * kMiB,  9 * kMiB, 8 * kMiB, 1 * kMiB + 1,
                                         20 * kMiB, 3 * kMiB, 40 * kMiB};
    std::vector<const std::uint8_t*> starts;
    {
        std::vector<ByteBuffer> first;
        for (const std::size_t size : released) {
            first.emplace_back(size, &pool);
            starts.push_back(first.back().data());
        }
    }
    std::vector<ByteBuffer> later;
    for (const std::size_t size : asked) {
        later.emplace_back(size, &pool);
        ASSERT_EQ(later.back().capacity(), size);
        std::fill_n(later.back().data(), size, static_cast<std::uint8_t>(later.size()));
    }
    for (std::size_t k = 0; k < later.size(); ++k) {
        const auto mark = static_cast<std::uint8_t>(k + 1);
        EXPECT_TRUE(std::all_of(later[k].data(), later[k].data() + asked[k],
                                [mark](std::uint8_t b) { return b == mark; }))
            << "buffer " << k << " of " << asked[k] << " bytes";
    }
#if defined(__linux__)
    // Where buffers lie on huge pages, memory given back is taken again.
    const bool reused = std::any_of(later.begin(), later.end(), [&](const ByteBuffer& b) {
        return std::find(starts.begin(), starts.end(), b.data()) != starts.end();
    });
    EXPECT_TRUE(reused);
#endif
}

}  // namespace
