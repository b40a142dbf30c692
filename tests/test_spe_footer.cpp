#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include "CorePrinting.h"
#include "RecordingSurface.h"
#include "SpeFixture.h"
#include "TableLines.h"
#include "batch/Batch.h"
#include "spe/SpeFooter.h"
#include "spe/XmlMemory.h"

using namespace quenlix;
using namespace quenlix::testing;

namespace {

std::string failed(Failure failure) {
    return "failed: " + failureText(failure);
}

// Runs the batch on probe1.spe in `dir` as probe1.SPE; why it failed, or nothing.
std::optional<Failure> runIn(const TempFolder& dir, XUnit unit = XUnit::Wavelength) {
    BatchRequest request;
    request.entries = {dir / "probe1.SPE"};
    request.unit = unit;
    request.pathStyle = nativePathStyle();
    RecordingSurface host;
    const std::vector<EntryOutcome> outcomes = runBatchOnSurface(request, host);
    return outcomes.at(0).failure;
}

// The table the batch writes for the fixture as probe1.SPE, or failed(why).
std::string convert(const SpeFixture& fixture, XUnit unit = XUnit::Wavelength) {
    TempFolder dir;
    fixture.writeTo(dir / "probe1.spe");
    if (const std::optional<Failure> failure = runIn(dir, unit)) {
        return failed(*failure);
    }
    return readFile(dir / "probe1.txt");
}

std::string firstXOrFailure(const std::string& table) {
    if (table.rfind("failed", 0) == 0) {
        return table;
    }
    const std::string row = linesOf(table).at(3);
    return row.substr(0, row.find('\t'));
}

// Three pixels at 532.5, 540 and 550.25 nm, laser line 532 nm, 1.5 s, counts 10, 20, 30.
FooterXml threePixelFooter() {
    FooterXml xml;
    xml.frameSize = xml.frameStride = "6";
    xml.regionWidth = xml.sensorWidth = "3";
    xml.wavelengthList = "<Wavelength xml:space=\"preserve\">532.5,540,550.25</Wavelength>";
    xml.laserLine = "532";
    xml.exposureMilliseconds = "1500";
    return xml;
}

constexpr const char* kLine1 = "probe1.SPE Calib from probe1.SPE History Cosm\r\n";

TEST(NewerFileTable, SingleRegionWithWavelengthsLaserLineAndExposure) {
    SpeFixture f = newerHeader();
    f.samplesU16({10, 20, 30}).footer(threePixelFooter().text());
    struct Case {
        XUnit unit;
        const char* label;
        const char* xs[3];
    };
    for (const Case& c :
         {Case{XUnit::Wavelength, "Wavelength  [nm]", {"532.500", "540.000", "550.250"}},
          Case{XUnit::Wavenumber, "Wavenumber [/cm]", {"18779.343", "18518.519", "18173.557"}},
          Case{XUnit::RamanShift, "Raman shift[/cm]", {"17.650", "278.474", "623.435"}}}) {
        EXPECT_EQ(convert(f, c.unit), std::string(kLine1) + "x-data = " + c.label +
                                          " y-data = Intensity[counts / 1.5s]\r\n"
                                          "cm\tint1\r\n" +
                                          c.xs[0] + "\t10.000\r\n" + c.xs[1] + "\t20.000\r\n" +
                                          c.xs[2] + "\t30.000\r\n")
            << "unit " << c.unit;
    }
}

TEST(NewerFileTable, ExposureFromTheFooterOnlyWhereTheHeaderHasNone) {
    struct Case {
        float headerSeconds;
        const char* footerMilliseconds;  // empty: no ExposureTime
        const char* shown;
    };
    for (const Case& c :
         {Case{0.0f, "1500", "1.5"}, Case{2.0f, "1500", "2.0"}, Case{-0.0f, "250", "0.3"},
          Case{0.0f, "999.99999999999989", "1.0"}, Case{0.0f, "", "0.0"}, Case{0.0f, "1,5", "0.0"},
          Case{0.0f, "120000", "120.0"}}) {
        FooterXml xml = threePixelFooter();
        xml.exposureMilliseconds = c.footerMilliseconds;
        SpeFixture f = newerHeader();
        f.exposure(c.headerSeconds).samplesU16({1, 2, 3}).footer(xml.text());
        EXPECT_EQ(
            linesOf(convert(f)).at(1),
            std::string("x-data = Wavelength  [nm] y-data = Intensity[counts / ") + c.shown + "s]")
            << c.headerSeconds << " s, " << c.footerMilliseconds << " ms";
    }
}

TEST(NewerFileTable, WavelengthErrorPairs) {
    for (const char* list : {"<WavelengthError>500.1,0.01 500.2,0.02</WavelengthError>",
                             "<WavelengthError xml:space=\"preserve\">\n  500.1,0.01\t500.2,2e-3\n"
                             "</WavelengthError>"}) {
        FooterXml xml;
        xml.wavelengthList = list;
        SpeFixture f = newerHeader();
        f.samplesU16({7, 8}).footer(xml.text());
        const auto lines = linesOf(convert(f));
        ASSERT_EQ(lines.size(), 5u) << list;
        EXPECT_EQ(lines[3], "500.100\t7.000") << list;
        EXPECT_EQ(lines[4], "500.200\t8.000") << list;
    }
}

// Wavelengths 400 + column for 110 sensor columns: a pixel's x value is its centre column + 400.
TEST(NewerFileTable, PixelCentresFollowTheSensorMapping) {
    struct Case {
        const char* x;
        const char* binning;
        std::vector<std::string> rows;
    };
    for (const Case& c : {
             Case{"0", "1", {"400.000", "401.000"}}, Case{"100", "1", {"500.000", "501.000"}},
             Case{"100", "2", {"500.500", "502.500"}},  // halfway between two columns
             Case{"100", "3", {"501.000", "504.000"}}, Case{"0", "4", {"401.500", "405.500"}},
             Case{"103", "3", {"504.000", "507.000"}},  // the last centre is the last column
             Case{"105", "2", {"505.500", "507.500"}},  // its upper neighbour is the last column
         }) {
        FooterXml xml;
        xml.wavelengthList = "<Wavelength>" + wavelengthRange(400, 1, 110) + "</Wavelength>";
        xml.sensorX = c.x;
        xml.sensorBinning = c.binning;
        SpeFixture f = newerHeader();
        f.samplesU16({1, 2}).footer(xml.text());
        const auto lines = linesOf(convert(f));
        ASSERT_EQ(lines.size(), 5u) << "x " << c.x << ", binning " << c.binning;
        EXPECT_EQ(lines[3], c.rows[0] + "\t1.000") << "x " << c.x << ", binning " << c.binning;
        EXPECT_EQ(lines[4], c.rows[1] + "\t2.000") << "x " << c.x << ", binning " << c.binning;
    }
}

TEST(NewerFileTable, StitchedListHoldsOneWavelengthPerStoredPixel) {
    struct Case {
        const char* why;
        bool withSensorMapping;
        const char* sensorX;
    };
    // With a sensor mapping the list cannot cover, a list of one value per pixel still fits.
    for (const Case& c :
         {Case{"no sensor mapping", false, "0"}, Case{"mapping starts past the list", true, "5"}}) {
        FooterXml xml;
        xml.regionWidth = "3";
        xml.frameSize = xml.frameStride = "6";
        xml.regionCalibrations = c.withSensorMapping ? "2,3" : "2";
        xml.withSensorMapping = c.withSensorMapping;
        xml.sensorX = c.sensorX;
        xml.wavelengthList = "<Wavelength>340.03,420.5,689.99</Wavelength>";
        SpeFixture f = newerHeader();
        f.samplesU16({4, 5, 6}).footer(xml.text());
        const auto lines = linesOf(convert(f));
        EXPECT_EQ(lines,
                  (std::vector<std::string>{
                      lines.at(0), "x-data = Wavelength  [nm] y-data = Intensity[counts / 0.0s]",
                      "cm\tint1", "340.030\t4.000", "420.500\t5.000", "689.990\t6.000"}))
            << c.why;
    }
}

TEST(NewerFileTable, PerFrameMetadataBetweenFramesIsSkipped) {
    // Two pixels per frame, then 8 bytes of metadata that would read as 65535 counts.
    const std::uint16_t meta = 0xFFFF;
    FooterXml xml;
    xml.frameCount = "3";
    xml.frameStride = "12";
    SpeFixture f = newerHeader();
    f.xdim(7).frames(1).samplesU16(
        {1, 2, meta, meta, meta, meta, 3, 4, meta, meta, meta, meta, 5, 6, meta, meta, meta, meta});
    f.footer(xml.text());
    const auto lines = linesOf(convert(f));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "probe1.SPE Calib from probe1.SPE History Cosm",
                         "x-data = Wavelength  [nm] y-data = Intensity[counts / 0.0s]",
                         "cm\tint1\tint2\tint3", "500.100\t1.000\t3.000\t5.000",
                         "500.200\t2.000\t4.000\t6.000"}));
}

TEST(NewerFileTable, SamplesEndWhereTheFooterStarts) {
    // The footer announces more frames than the file holds; its text is no sample.
    for (const char* count : {"4", "18446744073709551615"}) {
        FooterXml xml;
        xml.frameCount = count;
        SpeFixture f = newerHeader();
        f.samplesU16({1, 2, 3, 4, 5, 6}).footer(xml.text());
        const auto lines = linesOf(convert(f));
        ASSERT_EQ(lines.size(), 5u) << count;
        EXPECT_EQ(lines[2], "cm\tint1\tint2\tint3") << count;
        EXPECT_EQ(lines[4], "500.200\t2.000\t4.000\t6.000") << count;
    }
    // So does a header announcing them when the footer cannot be used.
    SpeFixture fallback = probeFixture();
    fallback.frames(3).footer("<SpeFormat/>");
    EXPECT_EQ(linesOf(convert(fallback)).at(2), "cm\tint1");
}

TEST(NewerFileTable, SampleTypeFromThePixelFormat) {
    struct Case {
        const char* pixelFormat;
        std::vector<std::uint8_t> sample;
        const char* label;
        const char* cell;
    };
    for (const Case& c :
         {Case{"MonochromeUnsigned16", {0xFF, 0xFF}, "kcounts", "65.535"},
          Case{"MonochromeUnsigned32", {0xFF, 0xFF, 0xFF, 0xFF}, "kcounts", "4294967.295"},
          Case{"MonochromeFloating32", {0x00, 0x00, 0x20, 0xC0}, "counts", "-2.500"}}) {
        FooterXml xml;
        xml.pixelFormat = c.pixelFormat;
        xml.regionWidth = xml.sensorWidth = "1";
        xml.frameSize = xml.frameStride = std::to_string(c.sample.size());
        xml.wavelengthList = "<Wavelength>500</Wavelength>";
        SpeFixture f = newerHeader();
        f.datatype(1).rawBytes(c.sample).footer(xml.text());
        const auto lines = linesOf(convert(f));
        ASSERT_EQ(lines.size(), 4u) << c.pixelFormat;
        EXPECT_NE(lines[1].find(std::string("[") + c.label + " /"), std::string::npos)
            << c.pixelFormat;
        EXPECT_EQ(lines[3], std::string("500.000\t") + c.cell) << c.pixelFormat;
    }
}

TEST(NewerFileTable, LaserLineFromTheFooterElseTheHeader) {
    struct Case {
        const char* laserLine;  // empty: no laserLine attribute
        double headerLaser;
        std::string firstX;  // or the failure
    };
    for (const Case& c :
         {Case{"532", 0.0, "17.650"}, Case{"", 532.0, "17.650"},
          Case{"", 0.0, failed(Failure::DivisionByZeroLaserLine)},
          Case{"0", 532.0, failed(Failure::DivisionByZeroLaserLine)}, Case{"five", 532.0, "17.650"},
          Case{"nan", 532.0, failed(Failure::Invalid)}}) {
        FooterXml xml = threePixelFooter();
        xml.laserLine = c.laserLine;
        SpeFixture f = newerHeader();
        f.laser(c.headerLaser).samplesU16({1, 2, 3}).footer(xml.text());
        EXPECT_EQ(firstXOrFailure(convert(f, XUnit::RamanShift)), c.firstX)
            << "laserLine '" << c.laserLine << "', header " << c.headerLaser;
    }
    // A wavelength of 0 divides under a wavenumber unit only.
    FooterXml zero = threePixelFooter();
    zero.wavelengthList = "<Wavelength>0,540,550</Wavelength>";
    SpeFixture f = newerHeader();
    f.samplesU16({1, 2, 3}).footer(zero.text());
    EXPECT_EQ(convert(f, XUnit::Wavenumber), failed(Failure::DivisionByZeroNoCalibration));
    EXPECT_EQ(linesOf(convert(f, XUnit::Wavelength)).at(3), "0.000\t1.000");
}

// A footer that differs from the probe header in every respect the table shows: one 32-bit pixel
// at 600.1 nm (the second listed wavelength belongs to the next sensor column), 2.5 s.
FooterXml differentFooter() {
    FooterXml xml;
    xml.pixelFormat = "MonochromeUnsigned32";
    xml.regionWidth = "1";
    xml.sensorWidth = "1";
    xml.wavelengthList = "<Wavelength>600.1,600.7</Wavelength>";
    xml.exposureMilliseconds = "2500";
    return xml;
}

// The probe's header and samples, without exposure so that a footer's would show, and the text.
SpeFixture probeWithFooter(const std::string& xml) {
    SpeFixture f = probeFixture();
    f.exposure(0.0f).footer(xml);
    return f;
}

std::string headerOnlyTable() {
    SpeFixture f = probeFixture();
    f.exposure(0.0f);
    return convert(f);
}

TEST(NewerFileTable, UnusableFooterLeavesTheFileToItsHeader) {
    ASSERT_EQ(linesOf(headerOnlyTable()).at(3), "500.100\t812.000");
    // The footer itself is used: 790 * 65536 + 812 counts at 600.1 nm.
    const auto used = linesOf(convert(probeWithFooter(differentFooter().text())));
    ASSERT_EQ(used.size(), 4u);
    EXPECT_EQ(used[1], "x-data = Wavelength  [nm] y-data = Intensity[kcounts / 2.5s]");
    EXPECT_EQ(used[3], "600.100\t51774.252");

    struct Case {
        const char* why;
        void (*change)(FooterXml&);
    };
    const Case cases[] = {
        {"no wavelength mapping", [](FooterXml& x) { x.withWavelengthMapping = false; }},
        {"mapping without list", [](FooterXml& x) { x.wavelengthList = "<Other>1</Other>"; }},
        {"empty list", [](FooterXml& x) { x.wavelengthList = "<Wavelength> </Wavelength>"; }},
        {"text in list",
         [](FooterXml& x) { x.wavelengthList = "<Wavelength>600,abc</Wavelength>"; }},
        {"empty entry",
         [](FooterXml& x) { x.wavelengthList = "<Wavelength>600,,601</Wavelength>"; }},
        {"pairs without errors",
         [](FooterXml& x) { x.wavelengthList = "<WavelengthError>600 601</WavelengthError>"; }},
        {"list short of the centre", [](FooterXml& x) { x.sensorX = "2"; }},
        {"even binning past the list", [](FooterXml& x) { x.sensorBinning = "4"; }},
        {"sensor column beyond 64 bits", [](FooterXml& x) { x.sensorX = "18446744073709551616"; }},
        {"huge sensor column", [](FooterXml& x) { x.sensorX = "18446744073709551615"; }},
        {"huge binning", [](FooterXml& x) { x.sensorBinning = "18446744073709551615"; }},
        {"binning 0",
         [](FooterXml& x) {
             x.sensorBinning = "0";
             x.wavelengthList = "<Wavelength>600.1</Wavelength>";
         }},
        {"negative sensor column", [](FooterXml& x) { x.sensorX = "-1"; }},
        {"region names no sensor mapping", [](FooterXml& x) { x.regionCalibrations = "2,9"; }},
        {"unknown pixel format", [](FooterXml& x) { x.pixelFormat = "MonochromeUnsigned8"; }},
        {"no pixel format", [](FooterXml& x) { x.pixelFormat = ""; }},
        {"no frame count", [](FooterXml& x) { x.frameCount = ""; }},
        {"negative frame count", [](FooterXml& x) { x.frameCount = "-1"; }},
        {"fractional frame count", [](FooterXml& x) { x.frameCount = "1.5"; }},
        {"frame count beyond 64 bits", [](FooterXml& x) { x.frameCount = "99999999999999999999"; }},
        {"width 0", [](FooterXml& x) { x.regionWidth = "0"; }},
        {"negative width", [](FooterXml& x) { x.regionWidth = "-1"; }},
        {"width with text", [](FooterXml& x) { x.regionWidth = "1px"; }},
        {"width beyond 64 bits", [](FooterXml& x) { x.regionWidth = "18446744073709551617"; }},
        {"region wider than its frame", [](FooterXml& x) { x.frameStride = "3"; }},
        {"huge stride", [](FooterXml& x) { x.frameStride = "18446744073709551615"; }},
        {"no stride and no size",
         [](FooterXml& x) {
             x.frameStride = "";
             x.frameSize = "";
         }},
    };
    for (const Case& c : cases) {
        FooterXml xml = differentFooter();
        c.change(xml);
        EXPECT_EQ(convert(probeWithFooter(xml.text())), headerOnlyTable()) << c.why;
    }

    const std::string good = differentFooter().text();
    for (const std::string& text :
         {std::string("not XML at all"), std::string(), good.substr(0, good.size() / 2),
          "<SpeFile" + good.substr(10, good.size() - 22) + "</SpeFile>",
          std::string("<SpeFormat><DataFormat></SpeFormat>"), std::string(1000, '\0')}) {
        EXPECT_EQ(convert(probeWithFooter(text)), headerOnlyTable()) << text;
    }
}

// `piece` repeated `count` times.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

// Elements inside each other, a 3-byte start tag each, closed or left open.
std::string nestedElements(std::size_t bytes, bool closed) {
    const std::size_t depth = bytes / (closed ? 7 : 3);
    return repeated("<a>", depth) + (closed ? repeated("</a>", depth) : "");
}

// The footer of differentFooter() with `inside` as the last content of its root.
std::string differentFooterWith(const std::string& inside) {
    std::string text = differentFooter().text();
    return text.insert(text.rfind("</SpeFormat>"), inside);
}

// Footers within the size limit whose text pugixml would turn into a far larger tree, or which
// list far more wavelengths than a frame has pixels.
struct CostlyFooter {
    const char* name;
    std::string text;
    bool usable;  // a footer whose tree and wavelengths fit is used as any other
};

std::vector<CostlyFooter> costlyFooters() {
    constexpr std::size_t kMB = 1000 * 1000;
    // One wavelength per pixel of a region with more pixels than the tables take.
    FooterXml tooWide = differentFooter();
    constexpr std::size_t kTooWide = (std::size_t{1} << 18) + 1;
    tooWide.regionWidth = std::to_string(kTooWide);
    tooWide.frameSize = tooWide.frameStride = std::to_string(4 * kTooWide);
    tooWide.withSensorMapping = false;
    tooWide.wavelengthList =
        "<Wavelength>" + repeated("600.1,", kTooWide - 1) + "600.1</Wavelength>";
    FooterXml manyWavelengths = differentFooter();
    manyWavelengths.wavelengthList =
        "<Wavelength>600.1," + repeated("600.123456,", 1'350'000) + "600.7</Wavelength>";
    return {
        {"nested elements, 1 MB", nestedElements(kMB, true), false},
        {"nested elements, 15 MB", nestedElements(15 * kMB, true), false},
        {"unclosed elements, 1 MB", nestedElements(kMB, false), false},
        {"unclosed elements, 15 MB", nestedElements(15 * kMB, false), false},
        {"nested elements inside a usable footer",
         differentFooterWith(nestedElements(2 * kMB, true)), false},
        {"a million empty elements inside a usable footer",
         differentFooterWith(repeated("<x/>", kMB)), false},
        {"1.35 million wavelengths for one pixel", manyWavelengths.text(), false},
        {"a stitched spectrum of 2^18 + 1 pixels", tooWide.text(), false},
        {"one huge attribute alone", "<SpeFormat a=\"" + std::string(15 * kMB, 'x') + "\"/>",
         false},
        {"one huge attribute in a usable footer",
         differentFooterWith("<Note text=\"" + std::string(15 * kMB, 'x') + "\"/>"), true},
        {"a large comment in a usable footer",
         differentFooterWith("<!--" + std::string(15 * kMB, '-') + " -->"), true},
    };
}

// The text, its tree and its wavelengths together stay within kMaxFooterBytes: what pugixml and
// the wavelength lists were handed is counted through the allocation hook.
TEST(SpeFooter, TreeAndWavelengthsStayWithinTheFooterLimit) {
    for (const CostlyFooter& footer : costlyFooters()) {
        ASSERT_LE(footer.text.size(), kMaxFooterBytes) << footer.name;
        XmlMemoryLimit observer(std::numeric_limits<std::size_t>::max());
        const auto parsed = parseSpeFooter(footer.text);
        EXPECT_EQ(parsed.has_value(), footer.usable) << footer.name;
        EXPECT_LE(observer.charged(), kMaxFooterBytes - footer.text.size()) << footer.name;
        if (parsed) {
            EXPECT_EQ(parsed->regions.at(0).wavelengths, std::vector<double>{600.1}) << footer.name;
        }
    }
}

// A footer refused for what it would take is one that cannot be used: the file converts from
// its header.
TEST(NewerFileTable, CostlyFooterLeavesTheFileToItsHeader) {
    const std::string fromHeader = headerOnlyTable();
    const std::string fromFooter = convert(probeWithFooter(differentFooter().text()));
    ASSERT_NE(fromHeader, fromFooter);
    for (const CostlyFooter& footer : costlyFooters()) {
        EXPECT_EQ(convert(probeWithFooter(footer.text)), footer.usable ? fromFooter : fromHeader)
            << footer.name;
    }
}

// The x columns of all regions are held at once: the regions of a frame together have at most
// 2^18 pixels per row. The first region decides whether the footer is used, a further one
// past the limit fails the file.
TEST(SpeFooter, RegionsTogetherHaveAtMost2To18PixelsPerRow) {
    constexpr std::size_t kMost = std::size_t{1} << 18;
    struct Case {
        std::size_t first;
        std::size_t second;  // 0: no second region
        bool usable;
        bool everyRegionDescribed;
    };
    for (const Case& c : {Case{kMost, 0, true, true}, Case{kMost + 1, 0, false, false},
                          Case{kMost - 2, 2, true, true}, Case{kMost - 1, 2, true, false}}) {
        FooterXml xml;
        xml.regionWidth = xml.sensorWidth = std::to_string(c.first);
        xml.frameSize = xml.frameStride = std::to_string(2 * (c.first + c.second));
        xml.wavelengthList = "<Wavelength>" + repeated("5,", c.first) + "6</Wavelength>";
        if (c.second != 0) {
            xml.moreRegions = "<DataBlock type=\"Region\" calibrations=\"2,3\" width=\"" +
                              std::to_string(c.second) + "\"/>";
        }
        const auto footer = parseSpeFooter(xml.text());
        EXPECT_EQ(footer.has_value(), c.usable) << c.first << " + " << c.second;
        if (footer) {
            EXPECT_EQ(footer->everyRegionDescribed, c.everyRegionDescribed)
                << c.first << " + " << c.second;
            EXPECT_EQ(footer->regions.at(0).wavelengths.size(), c.first);
            EXPECT_EQ(footer->regions.size(), c.everyRegionDescribed && c.second != 0 ? 2u : 1u);
        }
    }
}

// The limit is the parsing thread's own: the batch's look-ahead parses footers on another thread
// at the same time.
TEST(SpeFooter, MemoryLimitHoldsOnlyOnItsOwnThread) {
    const std::string text = differentFooter().text();
    XmlMemoryLimit nothing(0);
    EXPECT_FALSE(parseSpeFooter(text));
    EXPECT_EQ(nothing.charged(), 0u);
    std::optional<SpeFooter> elsewhere;
    std::thread other([&] { elsewhere = parseSpeFooter(text); });
    other.join();
    EXPECT_TRUE(elsewhere);
}

TEST(NewerFileTable, FooterTrustedOnlyFromVersion3AndInsideTheFile) {
    const std::string xml = differentFooter().text();
    const SpeFixture withFooter = probeWithFooter(xml);
    const std::uint64_t size = withFooter.bytes().size();
    const std::uint64_t start = size - xml.size();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float version;
        std::uint64_t offset;
        bool used;
    };
    for (const Case& c :
         {Case{3.0f, start, true}, Case{3.5f, start, true}, Case{2.5f, start, false},
          Case{2.5f, 65536, false}, Case{2.99f, start, false}, Case{kNaN, start, false},
          Case{3.0f, size, false}, Case{3.0f, size + 100, false}, Case{3.0f, 4099, false},
          Case{3.0f, 0, false}, Case{3.0f, std::numeric_limits<std::uint64_t>::max(), false}}) {
        SpeFixture f = withFooter;
        f.version(c.version).footerOffset(c.offset);
        const std::string table = convert(f);
        EXPECT_EQ(table == headerOnlyTable(), !c.used) << c.version << " at " << c.offset;
        EXPECT_EQ(table.find("600.100") != std::string::npos, c.used)
            << c.version << " at " << c.offset;
    }

    // A footer's text in the unused end of the header is no footer.
    FooterXml shortFooter = differentFooter();
    shortFooter.exposureMilliseconds = "";
    const std::string shortXml = shortFooter.text();
    constexpr std::size_t kInsideHeader = 3400;
    ASSERT_LT(kInsideHeader + shortXml.size(), 4100u);
    SpeFixture inHeader = probeFixture();
    inHeader.exposure(0.0f).version(3.0f).footerOffset(kInsideHeader);
    for (std::size_t k = 0; k < shortXml.size(); ++k) {
        inHeader.put(kInsideHeader + k, shortXml[k]);
    }
    EXPECT_EQ(convert(inHeader), headerOnlyTable());
}

TEST(NewerFileTable, EveryRegionGetsItsOwnTable) {
    TempFolder dir;
    twoRegionFile().writeTo(dir / "probe1.spe");
    ASSERT_EQ(runIn(dir), std::nullopt);
    EXPECT_EQ(dir.list(),
              (std::vector<std::string>{"probe1.spe", "probe1.txt", "probe1_roi2.txt"}));
    // Region 1: counts from its own first run.
    EXPECT_EQ(readFile(dir / "probe1.txt"),
              std::string(kLine1) +
                  "x-data = Wavelength  [nm] y-data = Intensity[counts / 0.0s]\r\n"
                  "cm\tint1\tint2\r\n"
                  "500.000\t10.000\t40.000\r\n"
                  "501.000\t20.000\t50.000\r\n"
                  "502.000\t30.000\t60.000\r\n");
    // Region 2: a column per frame and row, x at its own pixel centres, kcounts from its run 0.
    EXPECT_EQ(readFile(dir / "probe1_roi2.txt"),
              std::string(kLine1) +
                  "x-data = Wavelength  [nm] y-data = Intensity[kcounts / 0.0s]\r\n"
                  "cm\tint1\tint2\tint3\tint4\r\n"
                  "501.500\t1.200\t0.003\t0.005\t0.007\r\n"
                  "503.500\t0.002\t0.004\t0.006\t0.008\r\n");
}

TEST(NewerFileTable, OneRegionFailingFailsTheWholeEntry) {
    // The second region's table cannot be made (a folder has its name), or its wavelength lies
    // at 0 nm, so it has no wavenumber: no table of the entry is left, older ones untouched.
    struct Case {
        const char* name;
        XUnit unit;
        std::vector<double> list;
        bool folderInTheWay;
        Failure failure;
    };
    for (const Case& c : {Case{"folder", XUnit::Wavelength, {}, true, Failure::OutputNotCreatable},
                          Case{"zero wavelength",
                               XUnit::Wavenumber,
                               {500, 0, 0, 503, 504, 505},
                               false,
                               Failure::DivisionByZeroNoCalibration}}) {
        TempFolder dir;
        FooterXml xml = twoRegionFooter();
        if (!c.list.empty()) {
            xml.wavelengthList = "<Wavelength>500,0,0,503,504,505</Wavelength>";
        }
        twoRegionFile(xml).writeTo(dir / "probe1.spe");
        writeFile(dir / "probe1.txt", "an older table\r\n");
        if (c.folderInTheWay) {
            std::filesystem::create_directory(dir / "probe1_roi2.txt");
        } else {
            writeFile(dir / "probe1_roi2.txt", "an older region\r\n");
        }
        EXPECT_EQ(runIn(dir, c.unit), c.failure) << c.name;
        EXPECT_EQ(dir.list(),
                  (std::vector<std::string>{"probe1.spe", "probe1.txt", "probe1_roi2.txt"}))
            << c.name;
        EXPECT_EQ(readFile(dir / "probe1.txt"), "an older table\r\n") << c.name;
        if (!c.folderInTheWay) {
            EXPECT_EQ(readFile(dir / "probe1_roi2.txt"), "an older region\r\n") << c.name;
        }
    }
}

TEST(NewerFileTable, ARegionThatCannotBeDescribedFailsTheFile) {
    // Region 2 past the frame's stride (6 + 2 x 4 x 2 bytes > 18), or its sensor columns past
    // the wavelength list: the file
    // cannot be converted whole, so it is not converted at all.
    FooterXml tooLarge = twoRegionFooter();
    tooLarge.moreRegions =
        "<DataBlock type=\"Region\" calibrations=\"2,4\" count=\"1\" width=\"2\" height=\"4\"/>";
    FooterXml offTheList = twoRegionFooter();
    offTheList.moreMappings =
        "<SensorMapping id=\"4\" x=\"3\" y=\"5\" width=\"4\" height=\"2\" "
        "xBinning=\"2\" yBinning=\"1\"/>";
    for (const FooterXml& xml : {tooLarge, offTheList}) {
        TempFolder dir;
        twoRegionFile(xml).writeTo(dir / "probe1.spe");
        EXPECT_EQ(runIn(dir), Failure::WrongFormat) << xml.text();
        EXPECT_EQ(dir.list(), std::vector<std::string>{"probe1.spe"});
    }
}

// The first region decides whether the footer is used at all; a further region whose
// wavelengths would pass the limit fails the file like one that cannot be described.
TEST(NewerFileTable, FurtherRegionBeyondTheFooterLimitFailsTheFile) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::size_t kWidth = (std::size_t{1} << 18) - 3;  // 2 MiB of wavelengths
    FooterXml xml = twoRegionFooter();
    xml.frameSize = xml.frameStride = std::to_string(2 * (3 + kWidth));
    // One wavelength per sensor column: 2 MiB more.
    xml.wavelengthList = "<Wavelength>" + repeated("5,", 3 + kWidth) + "5</Wavelength>";
    xml.moreRegions = "<DataBlock type=\"Region\" calibrations=\"2,4\" count=\"1\" width=\"" +
                      std::to_string(kWidth) + "\" height=\"1\"/>";
    xml.moreMappings = "<SensorMapping id=\"4\" x=\"3\" y=\"5\" xBinning=\"1\"/>";
    const std::string fits = xml.text();
    // With a comment that leaves 3 MiB for the tree and both lists, the second does not fit.
    std::string tooLarge = fits;
    tooLarge.insert(
        tooLarge.rfind("</SpeFormat>"),
        "<!--" + std::string(kMaxFooterBytes - 3 * kMiB - fits.size() - 7, '-') + "-->");

    const auto described = parseSpeFooter(fits);
    ASSERT_TRUE(described);
    EXPECT_TRUE(described->everyRegionDescribed);
    EXPECT_EQ(described->regions.at(1).wavelengths.size(), kWidth);
    const auto cut = parseSpeFooter(tooLarge);
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->everyRegionDescribed);

    TempFolder dir;
    SpeFixture f = newerHeader();
    f.samplesU16({1, 2, 3}).footer(tooLarge);
    f.writeTo(dir / "probe1.spe");
    EXPECT_EQ(runIn(dir), Failure::WrongFormat);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"probe1.spe"});
}

TEST(NewerFileTable, RegionRowsAreColumnsToo) {
    // One region of 2 x 3 pixels: each of its rows is a column.
    FooterXml xml;
    xml.frameSize = xml.frameStride = "12";
    xml.regionHeight = "3";
    SpeFixture f = newerHeader();
    f.samplesU16({1, 2, 3, 4, 5, 6}).footer(xml.text());
    const auto lines = linesOf(convert(f));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "cm\tint1\tint2\tint3");
    EXPECT_EQ(lines[3], "500.100\t1.000\t3.000\t5.000");
    EXPECT_EQ(lines[4], "500.200\t2.000\t4.000\t6.000");
}

TEST(SpeFooter, DescribesTheFirstRegionAndItsCalibration) {
    FooterXml xml;
    xml.pixelFormat = "MonochromeFloating32";
    xml.frameCount = "3";
    xml.frameSize = "8";
    xml.frameStride = "24";
    xml.laserLine = "785.0";
    xml.exposureMilliseconds = "4000";
    const auto footer = parseSpeFooter(xml.text());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->regions[0].layout.type, SampleType::Float32);
    EXPECT_EQ(footer->regions[0].layout.pixels, 2u);
    EXPECT_EQ(footer->regions[0].layout.frames, 3u);
    EXPECT_EQ(footer->regions[0].layout.frameStride, 24u);
    EXPECT_EQ(footer->regions[0].wavelengths, (std::vector<double>{500.1, 500.2}));
    EXPECT_EQ(footer->laserLine, 785.0);
    EXPECT_EQ(footer->exposureMilliseconds, 4000.0);

    // Only the camera's shutter timing holds the exposure.
    std::string decoy = xml.text();
    decoy.insert(decoy.find("<DataHistories>"),
                 "<Other><ShutterTiming><ExposureTime>7</ExposureTime></ShutterTiming></Other>");
    EXPECT_EQ(parseSpeFooter(decoy)->exposureMilliseconds, 4000.0);

    // Without a stride the frame's size is its stride.
    xml.frameStride = "";
    EXPECT_EQ(parseSpeFooter(xml.text())->regions[0].layout.frameStride, 8u);
}

TEST(SpeFooter, ElementsMayCarryNamespacePrefixes) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<s:SpeFormat xmlns:s=\"http://example.org/spe\">\n"
        "  <s:DataFormat><s:DataBlock type=\"Frame\" count=\"1\" "
        "pixelFormat=\"MonochromeUnsigned16\" size=\"2\">\n"
        "    <s:DataBlock type=\"Region\" width=\"1\" calibrations=\"3\"/></s:DataBlock>"
        "</s:DataFormat>\n"
        "  <s:Calibrations><s:WavelengthMapping laserLine=\" 632.8 \"><s:Wavelength>\n"
        "    612.5, 613.0\n  </s:Wavelength></s:WavelengthMapping>\n"
        "    <s:SensorMapping id=\"3\" x=\"1\" xBinning=\"1\"/></s:Calibrations>\n"
        "</s:SpeFormat>\n";
    const auto footer = parseSpeFooter(xml);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->regions[0].wavelengths, std::vector<double>{613.0});
    EXPECT_EQ(footer->laserLine, 632.8);
    EXPECT_FALSE(footer->exposureMilliseconds);
}

// Every cut of a footer and every byte of it replaced: parsed or refused, a description the
// table can address or none.
TEST(SpeFooter, AnyDamageGivesAnAddressableDescriptionOrNone) {
    FooterXml base = twoRegionFooter();
    base.exposureMilliseconds = "10";
    const std::string text = base.text();
    std::vector<std::string> damaged;
    for (std::size_t n = 0; n < text.size(); ++n) {
        damaged.push_back(text.substr(0, n));
        for (const char replacement : {'9', '-', '<', '\0'}) {
            std::string changed = text;
            changed[n] = replacement;
            damaged.push_back(changed);
        }
    }
    std::size_t described = 0;
    for (const std::string& xml : damaged) {
        const auto footer = parseSpeFooter(xml);
        if (!footer) {
            continue;
        }
        ++described;
        std::size_t end = 0;
        for (const SpeRegion& region : footer->regions) {
            const SampleLayout& layout = region.layout;
            EXPECT_GE(layout.pixels, 1u) << xml;
            EXPECT_GE(layout.rows, 1u) << xml;
            EXPECT_EQ(region.wavelengths.size(), layout.pixels) << xml;
            EXPECT_EQ(layout.regionOffset, end) << xml;
            end = layout.regionOffset + layout.rows * layout.rowBytes();
            EXPECT_LE(end, layout.frameStride) << xml;
        }
    }
    EXPECT_GT(described, 0u);
}

}  // namespace
