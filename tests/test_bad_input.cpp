// The bad-input table: malformed SPE files through the whole batch. One table-driven
// test; each row names the file, the x unit and the expected outcome: a table (with its key
// content), the box "Falsches Dateiformat", or a floating-point fault with its message. In every
// row the batch must not crash (the sanitizer build checks memory and undefined behaviour), must
// leave no file behind on failure, must leave an existing table of the same name untouched on
// failure, and must go on to convert the next entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "CorePrinting.h"
#include "RecordingSurface.h"
#include "SpeFixture.h"
#include "TableLines.h"
#include "batch/Batch.h"

using namespace quenlix;
using namespace quenlix::testing;

namespace {

enum class Outcome { Table, WrongFormat, Fault };

// What a table must hold: its number of lines, line 2, line 3, and some rows by line index.
struct TableFacts {
    std::size_t lines = 0;
    std::string line2;
    std::string line3;
    std::vector<std::pair<std::size_t, std::string>> rows;
};

struct BadInputRow {
    std::string name;  // the row's name in the test list: letters, digits and "_" only
    std::vector<std::uint8_t> file;
    XUnit unit = XUnit::Wavelength;
    Outcome outcome = Outcome::Table;
    Failure fault = Failure::Invalid;  // for Outcome::Fault
    TableFacts table;                  // for Outcome::Table
    bool xInPixels = false;            // the table's x column holds pixel numbers, and says so
};

// Printed by GoogleTest when a row fails.
void PrintTo(const BadInputRow& row, std::ostream* os) {
    *os << row.name << " (" << row.file.size() << " bytes, " << row.unit << ")";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
constexpr const char* kOlderTable = "an older table\r\n";

const std::string kWavelength = "x-data = Wavelength  [nm] ";
const std::string kWavenumber = "x-data = Wavenumber [/cm] ";
const std::string kRaman = "x-data = Raman shift[/cm] ";
const std::string kPixel = "x-data = Pixel            ";
const std::string kCounts1s = "y-data = Intensity[counts / 1.0s]";

// The worked example (500 + 0.1 x, two pixels, one frame of 812 and 790) with a change.
template <typename Change>
std::vector<std::uint8_t> probeWith(Change change) {
    SpeFixture f = probeFixture();
    change(f);
    return f.bytes();
}

// The worked example's header with these samples in place of its own.
template <typename Samples>
std::vector<std::uint8_t> headerWith(Samples samples) {
    SpeFixture f = probeFixture().truncate(4100);
    samples(f);
    return f.bytes();
}

BadInputRow wrongFormat(std::string name, std::vector<std::uint8_t> file,
                        XUnit unit = XUnit::RamanShift) {
    return {std::move(name),
            std::move(file),
            unit,
            Outcome::WrongFormat,
            Failure::WrongFormat,
            {},
            false};
}

BadInputRow fault(std::string name, std::vector<std::uint8_t> file, XUnit unit, Failure failure) {
    return {std::move(name), std::move(file), unit, Outcome::Fault, failure, {}, false};
}

BadInputRow table(std::string name, std::vector<std::uint8_t> file, XUnit unit, TableFacts facts) {
    return {std::move(name), std::move(file), unit, Outcome::Table, {}, std::move(facts), false};
}

// A table in nm of a file without a wavelength calibration: the detector pixel numbers.
BadInputRow pixelTable(std::string name, std::vector<std::uint8_t> file, std::string row1,
                       std::string row2) {
    TableFacts facts = {
        5, kPixel + kCounts1s, "cm\tint1", {{3, std::move(row1)}, {4, std::move(row2)}}};
    return {std::move(name),
            std::move(file),
            XUnit::Wavelength,
            Outcome::Table,
            {},
            std::move(facts),
            true};
}

// The probe's table in nm, as far as these rows change it.
TableFacts probeTableFacts(std::string row1 = "500.100\t812.000",
                           std::string row2 = "500.200\t790.000") {
    return {5, kWavelength + kCounts1s, "cm\tint1", {{3, std::move(row1)}, {4, std::move(row2)}}};
}

// Files cut short, fields out of their range or not finite, unknown sample types, and sample blocks
// that end early or hold non-finite floats.
std::vector<BadInputRow> damagedHeaderAndSampleRows() {
    std::vector<BadInputRow> rows;
    // Too short to be an SPE file, or cut off inside the header.
    rows.push_back(wrongFormat("empty_file", {}));
    rows.push_back(wrongFormat("one_byte", {0x67}));
    rows.push_back(wrongFormat("bytes_2999", probeWith([](SpeFixture& f) { f.truncate(2999); })));
    rows.push_back(wrongFormat("bytes_3000_with_identifier",
                               probeWith([](SpeFixture& f) { f.truncate(3000); })));
    rows.push_back(wrongFormat("bytes_4099_with_identifier",
                               probeWith([](SpeFixture& f) { f.truncate(4099); })));

    // A header claiming 65535 x 65535 samples over a 10-byte block: 5 samples of 2 bytes.
    // Every stored pixel is a row, only frame 1 is held.
    rows.push_back(table("xdim_and_frames_65535_over_10_bytes", headerWith([](SpeFixture& f) {
                             f.xdim(65535).frames(65535).samplesU16({1, 2, 3, 4, 5});
                         }),
                         XUnit::Wavelength,
                         {3 + 65535,
                          kWavelength + kCounts1s,
                          "cm\tint1",
                          {{3, "500.100\t1.000"},
                           {7, "500.500\t5.000"},
                           {8, "500.600\t"},
                           {3 + 65534, "7053.500\t"}}}));

    // Unknown sample types are read as 4-byte signed integers.
    rows.push_back(table("datatype_minus_1", headerWith([](SpeFixture& f) {
                             f.datatype(-1).samplesI32({-2, 2147483647});
                         }),
                         XUnit::Wavelength,
                         {5,
                          kWavelength + "y-data = Intensity[kcounts / 1.0s]",
                          "cm\tint1",
                          {{3, "500.100\t-0.002"}, {4, "500.200\t2147483.647"}}}));
    rows.push_back(table("datatype_4", headerWith([](SpeFixture& f) {
                             f.datatype(4).samplesI32({-2, 1100});
                         }),
                         XUnit::Wavelength,
                         probeTableFacts("500.100\t-2.000", "500.200\t1100.000")));
    rows.push_back(table("datatype_99", headerWith([](SpeFixture& f) {
                             f.datatype(99).samplesI32({-2147483647 - 1, 7});
                         }),
                         XUnit::Wavelength,
                         probeTableFacts("500.100\t-2147483648.000", "500.200\t7.000")));

    // Calibration orders beyond the six stored coefficients.
    rows.push_back(wrongFormat("polynom_order_6", probeWith([](SpeFixture& f) { f.order(6); })));
    rows.push_back(
        wrongFormat("polynom_order_255", probeWith([](SpeFixture& f) { f.order(255); })));

    // Non-finite calibration coefficients: no wavelength can be had (in the fit, infinity
    // minus infinity is an invalid operation), in every unit.
    rows.push_back(fault("nan_coefficient", probeWith([](SpeFixture& f) {
                             f.calibration({500, kNaN});
                         }),
                         XUnit::Wavelength, Failure::Invalid));
    rows.push_back(fault("inf_coefficient", probeWith([](SpeFixture& f) {
                             f.calibration({kInf, 0.1});
                         }),
                         XUnit::Wavelength, Failure::Invalid));
    rows.push_back(fault("minus_inf_coefficient_wavenumber", probeWith([](SpeFixture& f) {
                             f.calibration({500, -kInf});
                         }),
                         XUnit::Wavenumber, Failure::Invalid));
    // A coefficient above the order is not used.
    rows.push_back(table("nan_coefficient_above_the_order",
                         probeWith([](SpeFixture& f) { f.put(3263 + 8 * 3, kNaN); }),
                         XUnit::Wavelength, probeTableFacts()));

    // Non-finite laser lines: no Raman shift can be had; the other units do not use the line.
    rows.push_back(fault("nan_laser_line_raman", probeWith([](SpeFixture& f) { f.laser(kNaN); }),
                         XUnit::RamanShift, Failure::Invalid));
    rows.push_back(fault("inf_laser_line_raman", probeWith([](SpeFixture& f) { f.laser(kInf); }),
                         XUnit::RamanShift, Failure::Invalid));
    rows.push_back(table("inf_laser_line_wavenumber",
                         probeWith([](SpeFixture& f) { f.laser(kInf); }), XUnit::Wavenumber,
                         {5,
                          kWavenumber + kCounts1s,
                          "cm\tint1",
                          {{3, "19996.001\t812.000"}, {4, "19992.003\t790.000"}}}));

    // A NaN exposure prints as NAN.
    rows.push_back(table("nan_exp_sec", probeWith([](SpeFixture& f) { f.exposure(kNaNf); }),
                         XUnit::Wavelength,
                         {5,
                          kWavelength + "y-data = Intensity[counts / NANs]",
                          "cm\tint1",
                          {{3, "500.100\t812.000"}}}));

    // No detector pixels: nothing to re-base over, so the header's polynomial is evaluated at the
    // pixel centres counted from 1: P(1) = 500.1, P(2) = 500.2.
    const auto noDetector = probeWith([](SpeFixture& f) { f.xDimDet(0).laser(532.0); });
    rows.push_back(table("xDimDet_0_wavelength", noDetector, XUnit::Wavelength, probeTableFacts()));
    rows.push_back(table("xDimDet_0_wavenumber", noDetector, XUnit::Wavenumber,
                         {5,
                          kWavenumber + kCounts1s,
                          "cm\tint1",
                          {{3, "19996.001\t812.000"}, {4, "19992.003\t790.000"}}}));
    rows.push_back(table("xDimDet_0_raman", noDetector, XUnit::RamanShift,
                         {5,
                          kRaman + kCounts1s,
                          "cm\tint1",
                          {{3, "-1199.008\t812.000"}, {4, "-1195.011\t790.000"}}}));
    // ... but a calibration of zeros still has no wavenumber, and in nm gives the pixel numbers
    // the calibration would have been taken at, counted from 1, under their own label.
    const auto noCalibration = probeWith([](SpeFixture& f) {
        f.xDimDet(0).calibration({0, 0}).laser(532.0);
    });
    rows.push_back(pixelTable("xDimDet_0_zero_calibration_wavelength", noCalibration,
                              "1.000\t812.000", "2.000\t790.000"));
    rows.push_back(fault("xDimDet_0_zero_calibration_wavenumber", noCalibration, XUnit::Wavenumber,
                         Failure::DivisionByZeroNoCalibration));
    // A camera file without a calibration: every coefficient 0 up to the order, re-based over
    // the detector. The pixels start where the region starts, at the centre of each binning.
    const auto camera = [](std::uint16_t startx, std::uint16_t groupx, std::uint8_t order) {
        return probeWith([=](SpeFixture& f) {
            f.xDimDet(1340).calibration({0, 0, 0}).order(order).startx(startx).groupx(groupx).laser(
                532.0);
            f.put(3263 + 8 * 4, 7.0);  // above the order: not in use
        });
    };
    rows.push_back(pixelTable("zero_calibration_region_at_238", camera(238, 1, 2),
                              "238.000\t812.000", "239.000\t790.000"));
    rows.push_back(pixelTable("zero_calibration_region_at_238_binning_2", camera(238, 2, 0),
                              "238.500\t812.000", "240.500\t790.000"));
    rows.push_back(fault("zero_calibration_raman", camera(238, 1, 2), XUnit::RamanShift,
                         Failure::DivisionByZeroNoCalibration));
    // Without a unit the table keeps its wavelength column of zeros and no x label, as ever.
    rows.push_back(
        table("zero_calibration_no_unit", camera(238, 1, 2), XUnit::None,
              {5, kCounts1s, "cm\tint1", {{3, "0.000\t812.000"}, {4, "0.000\t790.000"}}}));

    // Unset region fields: groupx 0 counts as 1, startx 0 as 1.
    rows.push_back(table("groupx_0", probeWith([](SpeFixture& f) { f.groupx(0); }),
                         XUnit::Wavelength, probeTableFacts()));
    rows.push_back(table("startx_0", probeWith([](SpeFixture& f) { f.startx(0); }),
                         XUnit::Wavelength, probeTableFacts()));
    // startx 65535: P(65535) = 7053.5.
    rows.push_back(table("startx_65535", probeWith([](SpeFixture& f) { f.startx(65535); }),
                         XUnit::Wavelength,
                         probeTableFacts("7053.500\t812.000", "7053.600\t790.000")));

    // Float samples (datatype 0): non-finite ones print by name and never switch the scale.
    const auto floats = [](float first) {
        return headerWith([first](SpeFixture& f) { f.datatype(0).samplesF32({first, 1000.0f}); });
    };
    rows.push_back(table("float_nan", floats(kNaNf), XUnit::Wavelength,
                         probeTableFacts("500.100\tNAN", "500.200\t1000.000")));
    rows.push_back(table("float_inf", floats(kInff), XUnit::Wavelength,
                         probeTableFacts("500.100\tINF", "500.200\t1000.000")));
    rows.push_back(table("float_minus_zero", floats(-0.0f), XUnit::Wavelength,
                         probeTableFacts("500.100\t-0.000", "500.200\t1000.000")));
    // 1e38 switches to thousands of counts; the float nearest 1e38 is 99999996802856924...
    rows.push_back(
        table("float_1e38", floats(1e38f), XUnit::Wavelength,
              {5,
               kWavelength + "y-data = Intensity[kcounts / 1.0s]",
               "cm\tint1",
               {{3, "500.100\t99999996802856924600000000000000000.000"}, {4, "500.200\t1.000"}}}));

    // A sample block ending in the middle of a sample: 4-byte samples, 2 pixels, 2 frames,
    // 3 whole samples and 2 bytes. Frame 2 keeps its column with an empty cell.
    rows.push_back(table("block_ends_inside_a_sample", headerWith([](SpeFixture& f) {
                             f.datatype(1).frames(2).samplesI32({1, 2, 3}).rawBytes({4, 0});
                         }),
                         XUnit::Wavelength,
                         {5,
                          kWavelength + kCounts1s,
                          "cm\tint1\tint2",
                          {{3, "500.100\t1.000\t3.000"}, {4, "500.200\t2.000\t"}}}));
    return rows;
}

// Wavelengths beyond the double range or not finite, from the header's calibration or from a
// footer's list (the fuzzers turned these up).
std::vector<BadInputRow> wavelengthOutOfRangeRows() {
    std::vector<BadInputRow> rows;
    // P(x) = -1e308 + 1e308 x fits through P(1) and P(2); from pixel centre 2 on (startx 3) the
    // wavelength P(3) = 2e308 lies beyond the double range. It overflows when it is stored as a
    // double, before a wavenumber unit takes its reciprocal: unchecked, that would print 1 / inf,
    // a column of 0.000 wavenumbers (or of the laser line's wavenumber under Raman shift).
    const auto beyond = probeWith([](SpeFixture& f) {
        f.calibration({-1e308, 1e308}).xDimDet(2).startx(3).laser(532.0);
    });
    rows.push_back(
        fault("wavelength_beyond_double_wavenumber", beyond, XUnit::Wavenumber, Failure::Overflow));
    rows.push_back(
        fault("wavelength_beyond_double_raman", beyond, XUnit::RamanShift, Failure::Overflow));
    rows.push_back(
        fault("wavelength_beyond_double_nm", beyond, XUnit::Wavelength, Failure::Overflow));
    // A re-basing point P(i) beyond the double range overflows when it is passed as a double,
    // like the wavelength; unchecked, it would reach the fit as infinity and end as an invalid
    // operation.
    rows.push_back(fault("fit_point_beyond_double", probeWith([](SpeFixture& f) {
                             f.calibration({0, 1e308});
                         }),
                         XUnit::Wavenumber, Failure::Overflow));
    // The same through a version-3 footer, whose wavelength list may spell out "inf": under a
    // wavenumber unit that would print 1 / inf = 0.000 as well, unchecked.
    const auto footerWith = [](const std::string& wavelengths) {
        FooterXml xml;
        xml.wavelengthList = "<Wavelength xml:space=\"preserve\">" + wavelengths + "</Wavelength>";
        SpeFixture f = newerHeader();
        f.laser(532.0);
        f.samplesU16({10, 20}).footer(xml.text());
        return f.bytes();
    };
    rows.push_back(fault("footer_infinite_wavelength_wavenumber", footerWith("inf,500.2"),
                         XUnit::Wavenumber, Failure::Overflow));
    rows.push_back(fault("footer_infinite_wavelength_raman", footerWith("500.1,-inf"),
                         XUnit::RamanShift, Failure::Overflow));
    rows.push_back(fault("footer_nan_wavelength_wavenumber", footerWith("500.1,nan"),
                         XUnit::Wavenumber, Failure::Invalid));
    return rows;
}

class BadInput : public ::testing::TestWithParam<BadInputRow> {};

TEST_P(BadInput, RightOutcomeNoCrashNothingLost) {
    const BadInputRow& row = GetParam();
    TempFolder dir;
    {
        SpeFixture file;
        file.truncate(0).rawBytes(row.file).writeTo(dir / "bad.spe");
    }
    writeFile(dir / "bad.txt", kOlderTable);
    probeFixture().laser(532.0).writeTo(dir / "next.spe");

    RecordingSurface host;
    BatchRequest request;
    request.entries = {dir / "bad.spe", dir / "next.spe"};
    request.unit = row.unit;
    request.pathStyle = nativePathStyle();
    const std::vector<EntryOutcome> outcomes = runBatchOnSurface(request, host);

    // The batch goes on and finishes, and leaves nothing but the tables.
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[1].converted()) << "the next entry";
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"bad.spe", "bad.txt", "next.spe", "next.txt"}));
    EXPECT_EQ(host.calls.back(), "progress 0");
    EXPECT_TRUE(host.callsStartingWith("notice").empty());

    const std::string written = readFile(dir / "bad.txt");
    switch (row.outcome) {
        case Outcome::WrongFormat:
            EXPECT_EQ(outcomes[0].failure, Failure::WrongFormat);
            EXPECT_EQ(host.messages.front(), failureText(Failure::WrongFormat));
            EXPECT_EQ(
                host.callsStartingWith("message [Message] " + failureText(Failure::WrongFormat))
                    .size(),
                1u);
            EXPECT_TRUE(host.callsStartingWith("error").empty());
            EXPECT_EQ(written, kOlderTable);
            break;
        case Outcome::Fault:
            EXPECT_EQ(outcomes[0].failure, row.fault);
            EXPECT_EQ(host.callsStartingWith("error"),
                      std::vector<std::string>{"error " + faultMessage(row.fault)});
            EXPECT_EQ(host.messages.size(), 1u) << "only the final message";
            EXPECT_EQ(written, kOlderTable);
            break;
        case Outcome::Table: {
            EXPECT_EQ(outcomes[0].failure, std::nullopt);
            EXPECT_TRUE(host.callsStartingWith("error").empty());
            if (row.xInPixels) {
                EXPECT_EQ(outcomes[0].note, EntryNote::XInPixels);
                EXPECT_EQ(
                    host.messages,
                    std::vector<std::string>{
                        "Convertierung beendet\n\nKonvertiert mit Hinweis (1 von 2):\n" +
                        (dir / "bad.spe") + " (keine Wellenlängenkalibrierung: x in Pixeln)"});
            } else {
                EXPECT_EQ(outcomes[0].note, std::nullopt);
                EXPECT_EQ(host.messages, std::vector<std::string>{"Convertierung beendet"});
            }
            const std::vector<std::string> lines = linesOf(written);
            ASSERT_EQ(lines.size(), row.table.lines);
            EXPECT_EQ(lines[0], "bad.spe Calib from bad.spe History Cosm");
            EXPECT_EQ(lines[1], row.table.line2);
            EXPECT_EQ(lines[2], row.table.line3);
            for (const auto& [index, text] : row.table.rows) {
                ASSERT_LT(index, lines.size());
                EXPECT_EQ(lines[index], text) << "line " << index;
            }
            break;
        }
    }
}

std::string rowName(const ::testing::TestParamInfo<BadInputRow>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(DamagedHeadersAndSamples, BadInput,
                         ::testing::ValuesIn(damagedHeaderAndSampleRows()), rowName);
INSTANTIATE_TEST_SUITE_P(WavelengthsOutOfRange, BadInput,
                         ::testing::ValuesIn(wavelengthOutOfRangeRows()), rowName);

}  // namespace
