#include <gtest/gtest.h>

#include <cstdio>

#include "SpeFile.h"
#include "SpeFixture.h"

using namespace quenlix;
using quenlix::testing::SpeFixture;
using quenlix::testing::TempFolder;

namespace {

struct OpenFile {
    explicit OpenFile(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {}
    ~OpenFile() {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    std::FILE* file;
};

// Writes the fixture, reads its header and its samples as the conversion does.
struct ReadBack {
    HeaderRead header;
    SampleBlock samples;
};

ReadBack readBack(const SpeFixture& fixture) {
    TempFolder folder;
    fixture.writeTo(folder / "f.spe");
    OpenFile in(folder / "f.spe");
    ReadBack result;
    result.header = readSpeHeader(in.file);
    result.samples = SampleBlock::read(in.file, headerSampleLayout(result.header.header));
    return result;
}

TEST(SpeHeader, ReadsEveryFieldAtItsOffset) {
    SpeFixture f;
    f.xDimDet(1024).exposure(0.25f).xdim(335).datatype(2).frames(7).startx(101).groupx(4);
    f.calibration({500, 0.1, -1e-5, 2e-9, 3e-13, 4e-17}).laser(785.0);
    const SpeHeader h = readBack(f).header.header;
    EXPECT_EQ(h.xDimDet, 1024);
    EXPECT_EQ(h.exp_sec, 0.25f);
    EXPECT_EQ(h.xdim, 335);
    EXPECT_EQ(h.datatype, 2);
    EXPECT_EQ(h.NumFrames, 7);
    EXPECT_EQ(h.startx, 101);
    EXPECT_EQ(h.groupx, 4);
    EXPECT_EQ(h.WinView_id, 0x01234567);
    EXPECT_EQ(h.polynom_order, 5);
    EXPECT_EQ(h.polynom_coeff[0], 500);
    EXPECT_EQ(h.polynom_coeff[5], 4e-17);
    EXPECT_EQ(h.laser_position, 785.0);
}

TEST(SpeHeader, FrameCountTakesOnlyTheLow16Bits) {
    EXPECT_EQ(readBack(SpeFixture().frames(65537)).header.header.NumFrames, 1);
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
    EXPECT_EQ(samples.framesPresent(), 25u);
    EXPECT_EQ(samples.integerAt(24, 999), 24999);
    EXPECT_EQ(samples.integerAt(22, 500), 22500);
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
    EXPECT_EQ(samples.framesPresent(), 2u);
}

TEST(SampleBlock, HugeClaimsOverFewBytesStaySmall) {
    SpeFixture f;
    f.datatype(1).xdim(65535).frames(65535).rawBytes(std::vector<std::uint8_t>(10, 7));
    const SampleBlock samples = readBack(f).samples;
    EXPECT_EQ(samples.framesPresent(), 1u);
    EXPECT_TRUE(samples.has(0, 1));
    EXPECT_FALSE(samples.has(0, 2));
}

TEST(SampleBlock, FramesWithoutPixelsAreAllPresent) {
    SpeFixture f;
    f.xdim(0).frames(3);
    EXPECT_EQ(readBack(f).samples.framesPresent(), 3u);
}

}  // namespace
