#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "CorePrinting.h"
#include "ReferenceFormat.h"
#include "SpeFixture.h"
#include "TableLines.h"
#include "axis/XAxis.h"
#include "table/FixedFormat.h"
#include "table/SpectrumTable.h"
#include "table/ThousandsCells.h"

using namespace quenlix;
using quenlix::testing::linesOf;
using quenlix::testing::probeFixture;
using quenlix::testing::SpeFixture;

namespace {

// The table of a fixture as the conversion writes it, for base name "probe1", extension ".SPE".
// `threads` helper threads make the pieces of a large table.
std::string tableOf(const SpeFixture& fixture, XUnit unit = XUnit::Wavelength,
                    unsigned threads = 0) {
    const MemorySource in(fixture.bytes());
    const HeaderRead read = readSpeHeader(in);
    const SampleBlock samples =
        SampleBlock::read(in, kSpeHeaderSize, headerSampleLayout(read.header));
    StringSink sink;
    TableMemory memory;
    writeSpectrumTable(tableHeading(read.header, nullptr, {"probe1", ".SPE"}, unit),
                       XColumnCells::of(xColumn(read.header, nullptr, 0, unit)), samples, sink,
                       threads, memory);
    return sink.text;
}

std::optional<Failure> faultOf(const SpeFixture& fixture, XUnit unit) {
    try {
        tableOf(fixture, unit);
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    return std::nullopt;
}

TEST(SpectrumTable, WorkedExampleByteForByte) {
    EXPECT_EQ(tableOf(probeFixture()),
              "probe1.SPE Calib from probe1.SPE History Cosm\r\n"
              "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
              "cm\tint1\r\n"
              "500.100\t812.000\r\n"
              "500.200\t790.000\r\n");
}

// Line 1 is one line of the table whatever the file is called: a control character of the name
// shows as '?', every other byte as it is.
TEST(SpectrumTable, Line1ShowsControlCharactersOfTheNameAsQuestionMarks) {
    struct Case {
        const char* why;
        TableNames names;
        std::string shown;
    };
    const Case cases[] = {
        {"line feed", {"probe\n1", ".SPE"}, "probe?1.SPE"},
        {"carriage return and line feed", {"probe1\r\n", ".SPE"}, "probe1??.SPE"},
        {"tab", {"a\tb", ".spe"}, "a?b.spe"},
        {"first and last control byte", {std::string("\x01x\x1f", 3), ".spe"}, "?x?.spe"},
        {"NUL", {std::string("a\0b", 3), ".spe"}, "a?b.spe"},
        {"delete", {"a\x7f", ".spe"}, "a?.spe"},
        {"in the extension", {"probe1", ".S\nPE"}, "probe1.S?PE"},
        {"space and printable ASCII", {" !~ #", ".spe"}, " !~ #.spe"},
        {"UTF-8", {"Spektrum \xC3\xA4\xE2\x82\xAC", ".spe"}, "Spektrum \xC3\xA4\xE2\x82\xAC.spe"},
        {"Latin-1 and bytes above 0x7F",
         {"Spektrum \xE4\x80\xA0\xFF", ".spe"},
         "Spektrum \xE4\x80\xA0\xFF.spe"},
    };
    const SpeFixture probe = probeFixture();
    const MemorySource in(probe.bytes());
    const HeaderRead read = readSpeHeader(in);
    const SampleBlock samples =
        SampleBlock::read(in, kSpeHeaderSize, headerSampleLayout(read.header));
    const XColumnCells xs = XColumnCells::of(xColumn(read.header, nullptr, 0, XUnit::Wavelength));
    TableMemory memory;
    for (const Case& c : cases) {
        StringSink sink;
        writeSpectrumTable(tableHeading(read.header, nullptr, c.names, XUnit::Wavelength), xs,
                           samples, sink, 0, memory);
        const auto lines = linesOf(sink.text);
        ASSERT_EQ(lines.size(), 5u) << c.why;
        EXPECT_EQ(lines[0], c.shown + " Calib from " + c.shown + " History Cosm") << c.why;
        EXPECT_EQ(lines[2], "cm\tint1") << c.why;
    }
}

TEST(SpectrumTable, XLabelByUnit) {
    struct Case {
        XUnit unit;
        const char* line2Start;
    };
    for (const Case& c : {Case{XUnit::Wavelength, "x-data = Wavelength  [nm] y-data"},
                          Case{XUnit::Wavenumber, "x-data = Wavenumber [/cm] y-data"},
                          Case{XUnit::RamanShift, "x-data = Raman shift[/cm] y-data"},
                          Case{XUnit::None, "y-data"}}) {
        const auto lines = linesOf(tableOf(probeFixture().laser(532.0), c.unit));
        EXPECT_EQ(lines[1].rfind(c.line2Start, 0), 0u) << c.unit << ": " << lines[1];
    }
    // Without a unit the x column stays in nm.
    EXPECT_EQ(linesOf(tableOf(probeFixture(), XUnit::None))[3], "500.100\t812.000");
}

TEST(SpectrumTable, XValuesByUnit) {
    struct Case {
        double wavelength;
        double laser;
        XUnit unit;
        const char* x;
    };
    for (const Case& c :
         {Case{500, 532, XUnit::Wavenumber, "20000.000"},
          Case{500, 532, XUnit::RamanShift, "-1203.008"},
          Case{532, 500, XUnit::RamanShift, "1203.008"}, Case{785, 785, XUnit::RamanShift, "0.000"},
          Case{632.8, 0, XUnit::Wavelength, "632.800"}}) {
        SpeFixture f;
        f.calibration({c.wavelength}).laser(c.laser).xdim(1).frames(1).samplesU16({5});
        EXPECT_EQ(linesOf(tableOf(f, c.unit))[3], std::string(c.x) + "\t5.000")
            << c.wavelength << " nm, laser " << c.laser << ", unit " << c.unit;
    }
}

TEST(SpectrumTable, PixelCentresFollowBinningAndStart) {
    struct Case {
        std::uint16_t groupx;
        std::uint16_t startx;
        const char* row1;
        const char* row2;
    };
    // Calibration 500 + 0.1 x over detector pixels counted from 1.
    for (const Case& c : {Case{1, 1, "500.100", "500.200"}, Case{2, 1, "500.150", "500.350"},
                          Case{4, 1, "500.250", "500.650"}, Case{1, 101, "510.100", "510.200"},
                          Case{3, 11, "501.200", "501.500"},
                          // Unset fields: binning 0 counts as 1, first pixel 0 as 1.
                          Case{0, 1, "500.100", "500.200"}, Case{1, 0, "500.100", "500.200"},
                          Case{0, 0, "500.100", "500.200"}, Case{2, 0, "500.150", "500.350"}}) {
        SpeFixture f = probeFixture();
        f.groupx(c.groupx).startx(c.startx);
        const auto lines = linesOf(tableOf(f));
        EXPECT_EQ(lines[3].substr(0, lines[3].find('\t')), c.row1) << c.groupx << "/" << c.startx;
        EXPECT_EQ(lines[4].substr(0, lines[4].find('\t')), c.row2) << c.groupx << "/" << c.startx;
    }
}

TEST(SpectrumTable, HigherOrderCalibrationIsRebasedToPixelsFromZero) {
    // P(x) = 400 + 0.2 x - 1e-5 x^2 + 3e-9 x^3 at detector pixels 1 and 640.
    SpeFixture f;
    f.calibration({400, 0.2, -1e-5, 3e-9}).xDimDet(1340).xdim(640).frames(1);
    f.samplesU16(std::vector<std::uint16_t>(640, 1));
    const auto lines = linesOf(tableOf(f));
    EXPECT_EQ(lines[3], "400.200\t1.000");    // P(1) = 400.19999...
    EXPECT_EQ(lines[642], "524.690\t1.000");  // P(640) = 524.690432
}

TEST(SpectrumTable, IntensityScaleFromFirstFrameOnly) {
    struct Case {
        std::vector<std::uint16_t> samples;  // two pixels, two frames
        const char* label;
        const char* row1;
    };
    for (const Case& c : {Case{{1100, 7, 5000, 9}, "counts", "\t1100.000\t5000.000"},
                          Case{{1101, 800, 5, 9}, "kcounts", "\t1.101\t0.005"},
                          Case{{3, 1101, 0, 0}, "kcounts", "\t0.003\t0.000"}}) {
        SpeFixture f = probeFixture().truncate(4100);
        f.frames(2).samplesU16(c.samples);
        const auto lines = linesOf(tableOf(f));
        EXPECT_EQ(lines[1], std::string("x-data = Wavelength  [nm] y-data = Intensity[") + c.label +
                                " / 1.0s]");
        EXPECT_EQ(lines[3], "500.100" + std::string(c.row1));
    }
}

TEST(SpectrumTable, ExposureField) {
    struct Case {
        float seconds;
        const char* text;
    };
    for (const Case& c : {Case{0.5f, "0.5"}, Case{10, "10.0"}, Case{120, "120.0"}, Case{0, "0.0"},
                          Case{5e-05f, "0.0"}, Case{0.05f, "0.1"},
                          Case{std::numeric_limits<float>::quiet_NaN(), "NAN"},
                          Case{-std::numeric_limits<float>::infinity(), "-INF"}}) {
        const auto lines = linesOf(tableOf(probeFixture().exposure(c.seconds)));
        EXPECT_EQ(lines[1], std::string("x-data = Wavelength  [nm] y-data = Intensity[counts / ") +
                                c.text + "s]");
    }
}

TEST(SpectrumTable, FrameColumns) {
    SpeFixture three = probeFixture().truncate(4100);
    three.frames(3).samplesU16({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(
        linesOf(tableOf(three)),
        (std::vector<std::string>{linesOf(tableOf(probeFixture()))[0],
                                  linesOf(tableOf(probeFixture()))[1], "cm\tint1\tint2\tint3",
                                  "500.100\t1.000\t3.000\t5.000", "500.200\t2.000\t4.000\t6.000"}));

    SpeFixture none = probeFixture();
    none.frames(0);
    const auto lines = linesOf(tableOf(none));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "cm");
    EXPECT_EQ(lines[3], "500.100");
    EXPECT_EQ(lines[4], "500.200");

    // One pixel, whose runs would lie one after the other, but none of them.
    SpeFixture onePixelNone = probeFixture().truncate(4100);
    onePixelNone.xdim(1).frames(0).samplesU16({7, 8});
    EXPECT_EQ(linesOf(tableOf(onePixelNone)).at(3), "500.100");
}

TEST(SpectrumTable, ShortFileKeepsWholeFramesAndEmptiesMissingCells) {
    // Three pixels, five frames announced, seven samples present: frame 3 holds one sample,
    // frames 4 and 5 none.
    SpeFixture f = probeFixture().truncate(4100);
    f.xdim(3).frames(5).samplesU16({1, 2, 3, 4, 5, 6, 7});
    const auto lines = linesOf(tableOf(f));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "cm\tint1\tint2\tint3");
    EXPECT_EQ(lines[3], "500.100\t1.000\t4.000\t7.000");
    EXPECT_EQ(lines[4], "500.200\t2.000\t5.000\t");
    EXPECT_EQ(lines[5], "500.300\t3.000\t6.000\t");
}

TEST(SpectrumTable, EveryRowOfEveryFrameIsAColumnInFileOrder) {
    // 2 pixels x 3 rows, one frame: runs 0, 1, 2 are the rows. Only run 0 decides the scale.
    SpeFixture one = probeFixture().truncate(4100);
    one.ydim(3).frames(1).samplesU16({1, 2, 1101, 4, 5, 6});
    EXPECT_EQ(
        linesOf(tableOf(one)),
        (std::vector<std::string>{"probe1.SPE Calib from probe1.SPE History Cosm",
                                  "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]",
                                  "cm\tint1\tint2\tint3", "500.100\t1.000\t1101.000\t5.000",
                                  "500.200\t2.000\t4.000\t6.000"}));

    // 2 pixels x 2 rows x 3 frames: int3 is row 0 of frame 2 (from 1), run 0 switches the scale.
    SpeFixture three = probeFixture().truncate(4100);
    three.ydim(2).frames(3).samplesU16({1200, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const auto lines = linesOf(tableOf(three));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[1].find("[kcounts /"), std::string::npos);
    EXPECT_EQ(lines[2], "cm\tint1\tint2\tint3\tint4\tint5\tint6");
    EXPECT_EQ(lines[3], "500.100\t1.200\t0.003\t0.005\t0.007\t0.009\t0.011");
    EXPECT_EQ(lines[4], "500.200\t0.002\t0.004\t0.006\t0.008\t0.010\t0.012");

    // The columns of the same bytes read as frames of one row are the first columns.
    SpeFixture flat = three;
    flat.ydim(1);
    const auto flatLines = linesOf(tableOf(flat));
    EXPECT_EQ(flatLines[2], "cm\tint1\tint2\tint3");
    for (const std::size_t row : {3, 4}) {
        EXPECT_EQ(lines[row].rfind(flatLines[row] + "\t", 0), 0u) << lines[row];
    }
}

TEST(SpectrumTable, TwoDimensionalFileCutInsideAFrame) {
    // 2 pixels x 3 rows x 2 frames, 9 of 12 samples: run 4 (row 1 of frame 2) holds one sample,
    // run 5 none.
    SpeFixture f = probeFixture().truncate(4100);
    f.ydim(3).frames(2).samplesU16({0, 1, 2, 3, 4, 5, 6, 7, 8});
    const auto lines = linesOf(tableOf(f));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "cm\tint1\tint2\tint3\tint4\tint5");
    EXPECT_EQ(lines[3], "500.100\t0.000\t2.000\t4.000\t6.000\t8.000");
    EXPECT_EQ(lines[4], "500.200\t1.000\t3.000\t5.000\t7.000\t");
}

// "cm\tint1\tint2..." up to `runs`, each number written the plain way.
std::string headingsLine(std::size_t runs) {
    std::string line = "cm";
    for (std::size_t k = 1; k <= runs; ++k) {
        line += "\tint" + std::to_string(k);
    }
    return line;
}

TEST(SpectrumTable, FrameCountIsTheWhole32BitField) {
    struct Case {
        std::uint32_t frames;
        std::size_t samples;
        std::size_t columns;
    };
    for (const Case& c : {Case{65537, 65537, 65537},  // all held
                          Case{65537, 3, 3},          // the file holds three
                          Case{0xFFFF0002, 2, 2}}) {  // junk above two frames
        SpeFixture f = probeFixture().truncate(4100);
        std::vector<std::uint16_t> samples(c.samples);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<std::uint16_t>(i % 1000);
        }
        f.xdim(1).frames(c.frames).samplesU16(samples);
        const auto lines = linesOf(tableOf(f));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\t'), c.columns);
        EXPECT_EQ(lines[2], headingsLine(c.columns)) << c.frames;
        EXPECT_EQ(std::count(lines[3].begin(), lines[3].end(), '\t'), c.columns);
        const std::string last = std::to_string((c.columns - 1) % 1000) + ".000";
        EXPECT_TRUE(lines[3].ends_with("\t" + last)) << c.frames;
    }
}

TEST(SpectrumTable, WithoutPixelsHeadingsStayOnePerFrame) {
    // No rows; one heading per frame of the low 16 bits of the frame count, rows ignored.
    for (const std::uint32_t frames : {3u, 0x10003u}) {
        SpeFixture f = probeFixture().truncate(4100);
        f.xdim(0).ydim(7).frames(frames).samplesU16({1, 2, 3});
        const auto lines = linesOf(tableOf(f));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "cm\tint1\tint2\tint3") << frames;
    }
}

TEST(SpectrumTable, AMillionShortRunsGoThroughTheTileInChunks) {
    // 1 pixel x 1000000 frames of int32: more runs than the row tile holds at once.
    constexpr std::size_t kRuns = 1'000'000;
    std::vector<std::int32_t> samples(kRuns);
    for (std::size_t i = 0; i < kRuns; ++i) {
        samples[i] = static_cast<std::int32_t>(i % 1000) - 500;
    }
    SpeFixture f = probeFixture().truncate(4100);
    f.datatype(1).xdim(1).frames(kRuns).samplesI32(samples);
    const std::string table = tableOf(f);
    const std::size_t row = table.rfind("\r\n", table.size() - 3) + 2;
    std::string expected = "500.100";
    for (const std::int32_t sample : samples) {
        expected += '\t' + std::to_string(sample) + ".000";
    }
    EXPECT_TRUE(table.compare(row, std::string::npos, expected + "\r\n") == 0);
    EXPECT_EQ(linesOf(table).at(2), headingsLine(kRuns));
}

TEST(SpectrumTable, MissingSamplesNeverSwitchTheScale) {
    SpeFixture f = probeFixture().truncate(4100);
    f.xdim(3).frames(1).samplesU16({5, 6});
    const auto lines = linesOf(tableOf(f));
    EXPECT_NE(lines[1].find("[counts /"), std::string::npos);
    EXPECT_EQ(lines[5], "500.300\t");
}

TEST(SpectrumTable, HugeClaimOverTinyBlockGivesSmallTable) {
    SpeFixture f = probeFixture().truncate(4100);
    f.xdim(65535).frames(65535).rawBytes(std::vector<std::uint8_t>(10, 0));
    const std::string table = tableOf(f);
    const auto lines = linesOf(table);
    ASSERT_EQ(lines.size(), 3u + 65535u);
    EXPECT_EQ(lines[2], "cm\tint1");
    EXPECT_EQ(lines[7], "500.500\t0.000");
    EXPECT_EQ(lines[8], "500.600\t");
    EXPECT_LT(table.size(), 1'200'000u);
}

TEST(SpectrumTable, FloatSamples) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SpeFixture f = probeFixture().truncate(4100);
    f.datatype(0).xdim(6).frames(1).samplesF32({1.25f, -0.0f, nan, inf, -inf, 0.1235f});
    const auto lines = linesOf(tableOf(f));
    EXPECT_NE(lines[1].find("[counts /"), std::string::npos) << "non-finite samples switched";
    // The float nearest 0.1235 is 0.12349999696..., well below the half.
    const std::vector<std::string> cells{"1.250", "-0.000", "NAN", "INF", "-INF", "0.123"};
    for (std::size_t j = 0; j < cells.size(); ++j) {
        EXPECT_EQ(lines[3 + j].substr(lines[3 + j].find('\t') + 1), cells[j]);
    }

    SpeFixture big = probeFixture().truncate(4100);
    big.datatype(0).xdim(2).frames(1).samplesF32({1100.5f, 0.25f});
    const auto bigLines = linesOf(tableOf(big));
    EXPECT_NE(bigLines[1].find("[kcounts /"), std::string::npos);
    EXPECT_EQ(bigLines[3], "500.100\t1.101");
    EXPECT_EQ(bigLines[4], "500.200\t0.000");
}

TEST(SpectrumTable, FloatingPointFaults) {
    struct Case {
        std::vector<double> calibration;
        std::uint16_t xDimDet;
        double laser;
        XUnit unit;
        std::optional<Failure> fault;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             Case{{500, 0.1}, 1340, 0, XUnit::RamanShift, Failure::DivisionByZeroLaserLine},
             Case{{0}, 1340, 532, XUnit::Wavenumber, Failure::DivisionByZeroNoCalibration},
             Case{{0}, 1340, 532, XUnit::RamanShift, Failure::DivisionByZeroNoCalibration},
             // The laser line is divided first.
             Case{{0}, 1340, 0, XUnit::RamanShift, Failure::DivisionByZeroLaserLine},
             // Without a fit the header's polynomial gives the wavelengths: zeros stay zeros.
             Case{{0, 0}, 1, 532, XUnit::Wavenumber, Failure::DivisionByZeroNoCalibration},
             Case{{0, 0, 0}, 0, 532, XUnit::RamanShift, Failure::DivisionByZeroNoCalibration},
             Case{{500, 0.1}, 1, 532, XUnit::Wavenumber, std::nullopt},
             Case{{500, 0.1}, 0, 532, XUnit::RamanShift, std::nullopt},
             Case{{500, 0.1}, 1340, nan, XUnit::RamanShift, Failure::Invalid},
             Case{{nan}, 1340, 532, XUnit::Wavelength, Failure::Invalid},
             // Wavelength output never divides.
             Case{{500, 0.1}, 1340, 0, XUnit::Wavelength, std::nullopt},
             Case{{500, 0.1}, 1, 0, XUnit::Wavelength, std::nullopt},
             Case{{500, 0.1}, 1340, 0, XUnit::Wavenumber, std::nullopt},
         }) {
        SpeFixture f = probeFixture();
        f.calibration(c.calibration).xDimDet(c.xDimDet).laser(c.laser);
        EXPECT_EQ(faultOf(f, c.unit), c.fault)
            << "c0 " << c.calibration[0] << ", xDimDet " << c.xDimDet << ", laser " << c.laser
            << ", unit " << c.unit;
    }
}

TEST(SpectrumTable, WithoutFitTheHeaderPolynomialIsTakenAtPixelsFromOne) {
    // A fourth-order calibration over a header whose detector width and region fields are unset
    // (0): the x column is P(p + 1) at the centres p of the stored pixels.
    const std::vector<double> calibration{790.449, 0.3119, -5.632e-05, 2.291e-08, 1.378e-10};
    struct Case {
        std::uint16_t xDimDet;
        std::uint16_t startx;
        std::uint16_t groupx;
        double firstCentre;  // counted from 0
        double step;
    };
    for (const Case& c :
         {Case{0, 0, 0, 0.0, 1.0}, Case{3, 0, 0, 0.0, 1.0}, Case{4, 5, 2, 4.5, 2.0}}) {
        SpeFixture f;
        f.calibration(calibration).xDimDet(c.xDimDet).startx(c.startx).groupx(c.groupx);
        f.xdim(1024).frames(1).datatype(3).samplesU16(std::vector<std::uint16_t>(1024, 7));
        const auto lines = linesOf(tableOf(f));
        ASSERT_EQ(lines.size(), 3u + 1024u);
        for (std::size_t j = 0; j < 1024; ++j) {
            long double p = c.firstCentre + c.step * static_cast<double>(j) + 1.0L;
            long double wavelength = 0.0L;
            for (auto k = calibration.rbegin(); k != calibration.rend(); ++k) {
                wavelength = wavelength * p + *k;
            }
            const std::string expected =
                reference::formatFixed(static_cast<double>(wavelength), 5, 3) + "\t7.000";
            ASSERT_EQ(lines[3 + j], expected) << "xDimDet " << c.xDimDet << ", row " << j;
        }
    }
    // The same calibration over a real detector width is re-based by the fit and gives the same
    // column to the printed precision.
    SpeFixture unset;
    unset.calibration(calibration).xDimDet(0).startx(0).groupx(0).xdim(1024).frames(1);
    SpeFixture fitted = unset;
    fitted.xDimDet(1024).startx(1).groupx(1);
    EXPECT_EQ(tableOf(unset), tableOf(fitted));
    // Order 0 needs a single point.
    SpeFixture constant = probeFixture();
    constant.calibration({632.8}).xDimDet(1);
    EXPECT_EQ(linesOf(tableOf(constant))[4], "632.800\t790.000");
}

// The rows of a table, built the plain way: each cell from the sample by the reference format.
std::vector<std::string> plainRows(const SpeFixture& fixture, const std::vector<double>& samples,
                                   std::size_t sampleCount, XUnit unit) {
    const SpeHeader header = parseSpeHeader(fixture.bytes());
    const SampleLayout layout = headerSampleLayout(header);
    const std::vector<long double> xs = xValues(header, layout, unit);
    bool thousands = false;
    for (std::size_t j = 0; j < layout.pixels && j < sampleCount; ++j) {
        thousands = thousands || (std::isfinite(samples[j]) && samples[j] > 1100.0);
    }
    const long double divisor = thousands ? 1000.0L : 1.0L;
    std::vector<std::string> rows;
    for (std::size_t j = 0; j < layout.pixels; ++j) {
        std::string row = reference::formatFixed(xs[j], 5, 3);
        for (std::size_t r = 0; r < layout.runs() && r * layout.pixels < sampleCount; ++r) {
            row += '\t';
            const std::size_t index = r * layout.pixels + j;
            if (index < sampleCount) {
                row += reference::formatFixed(samples[index] / divisor, 5, 3);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Tables of a few dozen rows and runs, whole and cut short, of every sample type, against the
// plain format cell by cell: rows in tiles, frames of one and of several rows, runs that end
// early and both scales.
TEST(SpectrumTable, RowsMatchThePlainFormatCellByCell) {
    struct Case {
        std::int16_t datatype;
        std::uint16_t pixels;
        std::uint16_t rows;
        std::uint16_t frames;
        std::size_t samplesKept;
        double low;
        double high;
    };
    std::mt19937_64 random(99);
    for (const Case& c : {Case{3, 70, 1, 5, 350, 0, 60000}, Case{3, 33, 1, 4, 100, 0, 1000},
                          Case{2, 33, 1, 3, 99, -32768, 1100}, Case{1, 40, 1, 4, 95, -1e6, 1e6},
                          Case{7, 17, 1, 2, 34, -5, 5}, Case{0, 50, 1, 3, 150, -10, 5000},
                          Case{0, 65, 1, 2, 100, 0, 1100}, Case{3, 1, 1, 100, 100, 0, 2000},
                          Case{0, 40, 1, 2, 80, 0, 1000}, Case{3, 70, 3, 4, 840, 0, 60000},
                          Case{3, 35, 4, 3, 300, 0, 2000}, Case{0, 33, 5, 2, 200, -10, 5000},
                          Case{1, 1, 7, 9, 60, -1e6, 1e6}}) {
        std::vector<double> samples(c.samplesKept);
        SpeFixture f = probeFixture().truncate(4100);
        f.calibration({540.0, 0.05, -1e-6}).laser(532.0).xdim(c.pixels).frames(c.frames);
        f.ydim(c.rows).datatype(c.datatype);
        std::uniform_real_distribution<double> value(c.low, c.high);
        std::vector<std::uint16_t> u16;
        std::vector<std::int16_t> i16;
        std::vector<std::int32_t> i32;
        std::vector<float> f32;
        for (double& sample : samples) {
            const double v = value(random);
            switch (c.datatype) {
                case 0:  // some whole numbers plus a half among them
                    f32.push_back(static_cast<float>(random() % 4 == 0 ? std::floor(v) + 0.5 : v));
                    sample = f32.back();
                    break;
                case 2:
                    sample = i16.emplace_back(static_cast<std::int16_t>(v));
                    break;
                case 3:
                    sample = u16.emplace_back(static_cast<std::uint16_t>(v));
                    break;
                default:
                    sample = i32.emplace_back(static_cast<std::int32_t>(v));
            }
        }
        f.samplesU16(u16).samplesI16(i16).samplesI32(i32).samplesF32(f32);
        for (const XUnit unit : {XUnit::Wavelength, XUnit::RamanShift}) {
            const auto lines = linesOf(tableOf(f, unit));
            const auto rows = plainRows(f, samples, samples.size(), unit);
            ASSERT_EQ(lines.size(), rows.size() + 3) << "datatype " << c.datatype;
            for (std::size_t j = 0; j < rows.size(); ++j) {
                ASSERT_EQ(lines[3 + j], rows[j])
                    << "datatype " << c.datatype << ", " << c.pixels << " x " << c.rows << " x "
                    << c.frames << ", row " << j;
            }
        }
    }
}

// Large tables are made in pieces by helper threads: ranges of rows, or parts of a row when a
// row alone has more cells than a piece. Whatever the number of threads, the bytes are those of
// the single pass, for every sample type and both scales, for frames of several rows, for a file
// cut inside a frame (runs held in part), for rows split into parts, and for pieces that take
// their rows, or their parts of rows, from a tile of more rows gathered by an earlier piece of
// their thread (pieces of rows that straddle two tiles' rows, the last tile's rows fewer).
TEST(SpectrumTable, HelperThreadsWriteTheSameBytes) {
    struct Case {
        const char* what;
        std::int16_t datatype;
        std::uint16_t pixels;
        std::uint16_t rows;
        std::uint32_t frames;
        std::size_t samplesKept;
        std::int64_t low;
        std::int64_t high;
    };
    const std::vector<Case> cases = {
        {"uint16 in thousands, a million cells", 3, 1340, 1, 800, 1340 * 800, 0, 65535},
        {"uint16 in counts, cut in a run", 3, 1000, 1, 300, 1000 * 300 - 7, 0, 1100},
        {"int16, frames of 10 rows", 2, 100, 10, 300, 100 * 10 * 300, -32768, 32767},
        {"int32 cut in a frame of rows", 1, 50, 4, 1600, 50 * 4 * 1600 - 77, -1000000, 1000000},
        {"float", 0, 1340, 1, 400, 1340 * 400, -10, 5000},
        {"one pixel, rows in parts", 3, 1, 1, 300000, 300000, 0, 65535},
        {"two pixels, parts, cut", 3, 2, 1, 200000, 400000 - 1, 0, 2000},
        {"uint16, pieces of 3 of 70 rows, cut", 3, 70, 1, 40000, 70 * 40000 - 5, 0, 65535},
        {"int16, 2 x 34 rows in parts, cut", 2, 34, 2, 70000, 68 * 70000 - 30, -32768, 32767},
        {"int32, 20 rows in parts", 1, 20, 1, 140000, 20 * 140000, -1000000, 1000000},
    };
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        SpeFixture f = probeFixture().truncate(4100);
        f.calibration({540.0, 0.05, -1e-6}).laser(532.0).xdim(c.pixels).ydim(c.rows);
        f.frames(c.frames).datatype(c.datatype);
        std::uniform_int_distribution<std::int64_t> value(c.low, c.high);
        std::vector<std::uint16_t> u16;
        std::vector<std::int16_t> i16;
        std::vector<std::int32_t> i32;
        std::vector<float> f32;
        for (std::size_t i = 0; i < c.samplesKept; ++i) {
            const std::int64_t v = value(random);
            if (c.datatype == 3) {
                u16.push_back(static_cast<std::uint16_t>(v));
            } else if (c.datatype == 2) {
                i16.push_back(static_cast<std::int16_t>(v));
            } else if (c.datatype == 1) {
                i32.push_back(static_cast<std::int32_t>(v));
            } else {
                f32.push_back(static_cast<float>(v) + 0.25f * static_cast<float>(i % 4));
            }
        }
        f.samplesU16(u16).samplesI16(i16).samplesI32(i32).samplesF32(f32);
        const std::string single = tableOf(f, XUnit::RamanShift);
        for (const unsigned threads : {1u, 2u, 5u}) {
            // Compared whole, not by EXPECT_EQ: a report of two tables of megabytes helps nobody.
            const std::string pieced = tableOf(f, XUnit::RamanShift, threads);
            EXPECT_EQ(pieced.size(), single.size()) << c.what << ", " << threads << " threads";
            EXPECT_TRUE(pieced == single) << c.what << ", " << threads << " threads";
        }
    }
}

// The signed cells' table is made by the first table that takes it and kept with the workspace:
// asked again, the same cells where they were (a writer handed out before stays valid), each
// the text of its sample in thousands.
TEST(SpectrumTable, SignedThousandsTableIsKeptWhereItWasMade) {
    SignedThousandsTable table;
    const ThousandsCells<std::int16_t> first = table.cells();
    const ThousandsCells<std::int16_t> again = table.cells();
    EXPECT_EQ(first.text, again.text);
    EXPECT_EQ(first.length, again.length);
    const std::pair<std::int16_t, const char*> cells[] = {
        {0, "\t0.000"},        {-1, "\t-0.001"},    {1000, "\t1.000"},
        {-32768, "\t-32.768"}, {32767, "\t32.767"}, {-999, "\t-0.999"}};
    for (const auto& [sample, text] : cells) {
        char cell[16];
        char* end = again(cell, sample);
        EXPECT_EQ(std::string(cell, end), text) << sample;
    }
}

// Thousands cells of 16-bit samples come from a table of every cell: for unsigned samples one
// the compiler makes, with each cell's length in the spare last byte of its text; for signed
// ones, in tables of a million cells or more, one made on first use.
// Every value of either type, each in a whole number of thousands, checked against the cell
// built from its digits.
TEST(SpectrumTable, SixteenBitCellsFromTheirTableMatchTheirDigits) {
    constexpr std::uint16_t kPixels = 4096;
    constexpr std::uint32_t kFrames = 256;  // a million cells: every value 16 times
    std::vector<std::uint16_t> bits(std::size_t{kPixels} * kFrames);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<std::uint16_t>(i * 40503u);
    }
    for (const bool isSigned : {true, false}) {
        const auto valueOf = [isSigned](std::uint16_t b) -> std::int64_t {
            return isSigned ? std::int64_t{static_cast<std::int16_t>(b)} : std::int64_t{b};
        };
        bits[0] = 32767;  // the first frame decides: thousands
        SpeFixture f = probeFixture().truncate(4100);
        f.xdim(kPixels).frames(kFrames);
        if (isSigned) {
            std::vector<std::int16_t> samples(bits.size());
            std::transform(bits.begin(), bits.end(), samples.begin(),
                           [](std::uint16_t b) { return static_cast<std::int16_t>(b); });
            f.datatype(2).samplesI16(samples);
        } else {
            f.datatype(3).samplesU16(bits);
        }
        const auto lines = linesOf(tableOf(f, XUnit::Wavelength, 2));
        ASSERT_EQ(lines.size(), 3u + kPixels);
        for (std::size_t j = 0; j < kPixels; ++j) {
            std::string expected;
            for (std::size_t run = 0; run < kFrames; ++run) {
                const std::int64_t v = valueOf(bits[run * kPixels + j]);
                const std::int64_t magnitude = v < 0 ? -v : v;
                const std::string fraction = std::to_string(1000 + magnitude % 1000).substr(1);
                expected +=
                    (v < 0 ? "\t-" : "\t") + std::to_string(magnitude / 1000) + "." + fraction;
            }
            const std::string& line = lines[3 + j];
            ASSERT_EQ(line.substr(line.find('\t')), expected)
                << "row " << j << (isSigned ? ", signed" : ", unsigned");
        }
    }
}

// Float samples in thousands take their cell from the 16-bit table when their magnitude rounds
// to 0 to 65535, a minus put in front of negative ones, and the general way otherwise: at the
// table's edges, on exact halves, and for values no integer holds. Each cell is checked against the
// number format itself.
TEST(SpectrumTable, FloatCellsFromTheSixteenBitTableMatchTheNumberFormat) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> edges{0.0f,        -0.0f,
                                   0.25f,       0.5f,
                                   0.49999997f, 1.5f,
                                   2.5f,        999.5f,
                                   1100.5f,     65534.5f,
                                   65535.0f,    65535.49f,
                                   65535.5f,    65535.51f,
                                   65536.0f,    -1.5f,
                                   -0.4f,       -700.25f,
                                   4.0e9f,      5.0e9f,
                                   1e-30f,      1e-40f,
                                   3.4e38f,     inf,
                                   -inf,        std::numeric_limits<float>::quiet_NaN()};
    constexpr std::uint16_t kPixels = 1024;
    constexpr std::uint32_t kFrames = 1024;
    std::vector<float> samples(std::size_t{kPixels} * kFrames);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-70000.0f, 70000.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The first frame holds finite values, most of them over 1100: the cells are in
        // thousands.
        samples[i] = i < kPixels || i % 3 != 0 ? spread(random) : edges[i / 3 % edges.size()];
    }
    SpeFixture f = probeFixture().truncate(4100);
    f.datatype(0).xdim(kPixels).frames(kFrames).samplesF32(samples);
    const auto lines = linesOf(tableOf(f, XUnit::Wavelength, 1));
    ASSERT_EQ(lines.size(), 3u + kPixels);
    ASSERT_NE(lines[1].find("[kcounts /"), std::string::npos);
    for (std::size_t j = 0; j < kPixels; ++j) {
        std::string expected;
        for (std::size_t run = 0; run < kFrames; ++run) {
            expected += '\t' + formatFixed(samples[run * kPixels + j] / 1000.0L, 5, 3);
        }
        const std::string& line = lines[3 + j];
        ASSERT_EQ(line.substr(line.find('\t')), expected) << "row " << j;
    }
}

}  // namespace
