// The file's description: every kind of file against the values written into it, damaged
// fields shown as missing, and the display fields.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "RecordingSurface.h"
#include "SpeFixture.h"
#include "TableLines.h"
#include "batch/Batch.h"
#include "batch/SpeConversion.h"
#include "describe/SpeMetadata.h"
#include "platform/ByteSource.h"
#include "spe/SpeHeader.h"

using namespace quenlix;
using namespace quenlix::testing;

namespace quenlix {
// Printed by GoogleTest when a case fails: the fields as the console shows them.
void PrintTo(const SpeMetadata& metadata, std::ostream* os) {
    *os << metadata.fileName << ":";
    for (const MetadataField& field : metadataFields(metadata)) {
        *os << "\n  " << field.label << ": " << field.value;
    }
    *os << "\n  (coefficients " << metadata.polynomialCoefficients.size() << ", regions "
        << metadata.regions.size() << ")";
}
}  // namespace quenlix

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

SpeFixture& text(SpeFixture& f, std::size_t offset, const std::string& bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        f.put(offset + k, bytes[k]);
    }
    return f;
}

// The acquisition history of a newer file: sensor temperatures and when the file was made.
std::string withHistory(std::string xml, const std::string& setPoint, const std::string& reading,
                        const std::string& created) {
    const std::string history =
        "<DataHistories><DataHistory><Origin created=\"" + created +
        "\"><Experiment><Devices><Cameras><Camera><Sensor><Temperature><SetPoint>" + setPoint +
        "</SetPoint><Reading>" + reading +
        "</Reading></Temperature></Sensor><ShutterTiming><ExposureTime>4000</ExposureTime>"
        "</ShutterTiming></Camera></Cameras></Devices></Experiment></Origin></DataHistory>"
        "</DataHistories>";
    xml.insert(xml.rfind("</SpeFormat>"), history);
    return xml;
}

// Two regions of two frames: 3 x 1 pixels from sensor column 0, 2 x 2 pixels binned by 2 from
// column 1, row 5.
FooterXml twoRegions(const std::string& laserLine) {
    FooterXml xml = twoRegionFooter();
    xml.frameStride = "14";  // no metadata after a frame
    xml.wavelengthList = "<Wavelength>500,501,502,503,504,505.5</Wavelength>";
    xml.laserLine = laserLine;
    return xml;
}

SpeFixture footerFile(const std::string& laserLine) {
    SpeFixture f;
    f.exposure(0.0f).xdim(0).frames(0).laser(532.0);
    f.samplesU16(std::vector<std::uint16_t>(14, 7));
    f.footer(withHistory(twoRegions(laserLine).text(), "-75", "-74.5",
                         "2018-01-26T16:31:05.0988+01:00"));
    return f;
}

struct KindCase {
    std::string name;
    SpeFixture file;
    std::function<void(SpeMetadata&)> expected;  // fills in what the file says
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// A 2.x file: the probe with every acquisition field written, regions, comments.
SpeFixture acquiredProbe() {
    SpeFixture f = probeFixture();
    f.laser(532.0).exposure(2.5f).version(2.2f).startx(238).groupx(2).put<std::uint16_t>(1518, 5);
    f.put<std::uint16_t>(1522, 10).put(36, -70.0f).datatype(3);
    text(f, 20, "08Oct2013");
    text(f, 172, "153122");
    text(f, 200, "Probe A   ");
    text(f, 360, "K\xFCvette \x80 5");  // Windows-1252: u umlaut, euro sign
    return f;
}

std::vector<KindCase> kindCases() {
    std::vector<KindCase> cases;
    cases.push_back({"v2_calibrated_laser_comments", acquiredProbe(), [](SpeMetadata& m) {
                         m.fileVersion = 2.2;
                         m.sampleType = "Ganzzahl 16 Bit ohne Vorzeichen";
                         m.sampleTypeCode = 3;
                         m.sampleKind = SampleType::UInt16;
                         m.pixels = 2;
                         m.rows = 1;
                         m.frames = 1;
                         m.regions = {{2, 1, 238, 5, 2, 10}};
                         m.exposureSeconds = 2.5;
                         m.date = MetadataDate{2013, 10, 8};
                         m.time = MetadataTime{15, 31, 22};
                         m.temperatureSetPoint = -70.0;
                         m.polynomialOrder = 1;
                         m.polynomialCoefficients = {500.0, 0.1};
                         m.hasWavelengthCalibration = true;
                         m.laserLine = 532.0;
                         m.laserLineSource = LaserLineSource::Header;
                         m.comments = {"Probe A", "K\u00fcvette \u20ac 5"};
                     }});
    // A camera file: no calibration, no laser line, nothing but geometry; unset fields stay 0
    // or missing, the region's unset binning too.
    SpeFixture camera = probeFixture();
    camera.calibration({0, 0, 0}).startx(238).groupx(0).ydim(3).frames(2).datatype(2);
    text(camera, 20, "22J\xE4n2016");  // a German month, as some systems write it
    cases.push_back({"v2_no_calibration_no_laser", camera, [](SpeMetadata& m) {
                         m.sampleType = "Ganzzahl 16 Bit mit Vorzeichen";
                         m.sampleTypeCode = 2;
                         m.sampleKind = SampleType::Int16;
                         m.pixels = 2;
                         m.rows = 3;
                         m.frames = 2;
                         m.regions = {{2, 3, 238, {}, {}, {}}};
                         m.exposureSeconds = 1.0;
                         m.date = MetadataDate{2016, 1, 22};
                         m.temperatureSetPoint = 0.0;
                         m.polynomialOrder = 2;
                         m.polynomialCoefficients = {0.0, 0.0, 0.0};
                         m.xUnitFaults = {std::nullopt, Failure::DivisionByZeroNoCalibration,
                                          Failure::DivisionByZeroLaserLine};
                     }});
    // A newer file: geometry, wavelengths, laser line, exposure and the rest from the footer.
    const auto fromFooter = [](SpeMetadata& m) {
        m.fileVersion = 3.0;
        m.hasFooter = true;
        m.sampleType = "Ganzzahl 16 Bit ohne Vorzeichen";
        m.sampleTypeCode = 3;
        m.sampleKind = SampleType::UInt16;
        m.pixels = 3;
        m.rows = 1;
        m.frames = 2;
        m.regions = {{3, 1, 1, 1, 1, 1}, {2, 2, 2, 6, 2, 1}};
        m.exposureSeconds = 4.0;
        m.date = MetadataDate{2018, 1, 26};
        m.time = MetadataTime{16, 31, 5};
        m.temperatureSetPoint = -75.0;
        m.temperatureReading = -74.5;
        m.firstWavelength = 500.0;
        m.lastWavelength = 505.5;
        m.hasWavelengthCalibration = true;
    };
    cases.push_back(
        {"v3_regions_laser_line_of_the_footer", footerFile("785"), [fromFooter](SpeMetadata& m) {
             fromFooter(m);
             m.laserLine = 785.0;
             m.laserLineSource = LaserLineSource::Footer;
         }});
    // A footer's laser line that is no number leaves the header's, as the Raman shift takes it.
    cases.push_back({"v3_unreadable_laser_line_leaves_the_headers", footerFile("785nm"),
                     [fromFooter](SpeMetadata& m) {
                         fromFooter(m);
                         m.laserLine = 532.0;
                         m.laserLineSource = LaserLineSource::Header;
                     }});
    return cases;
}

class MetadataOfEveryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(MetadataOfEveryKind, ShowsWhatTheFileSays) {
    TempFolder dir;
    GetParam().file.writeTo(dir / "probe.spe");
    SpeMetadata expected;
    expected.fileName = "probe.spe";
    GetParam().expected(expected);

    const auto described = describeSpeFile(dir / "probe.spe");
    ASSERT_TRUE(std::holds_alternative<SpeMetadata>(described));
    EXPECT_EQ(std::get<SpeMetadata>(described), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MetadataOfEveryKind, ::testing::ValuesIn(kindCases()),
                         [](const auto& info) { return info.param.name; });

std::string fieldValue(const SpeMetadata& metadata, const std::string& label) {
    for (const MetadataField& field : metadataFields(metadata)) {
        if (field.label == label) {
            return field.value;
        }
    }
    return "(no field " + label + ")";
}

struct DamageCase {
    std::string name;
    SpeFixture file;
    std::string label;  // the field shown as missing
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<DamageCase> damageCases() {
    const auto probe = [](const std::function<void(SpeFixture&)>& change) {
        SpeFixture f = acquiredProbe();
        change(f);
        return f;
    };
    std::vector<DamageCase> cases = {
        {"nan_exposure", probe([](SpeFixture& f) { f.exposure(kNaNf); }), "Belichtungszeit"},
        {"negative_exposure", probe([](SpeFixture& f) { f.exposure(-1.0f); }), "Belichtungszeit"},
        {"nan_laser_line", probe([](SpeFixture& f) { f.laser(kNaN); }), "Laserlinie"},
        {"infinite_laser_line",
         probe([](SpeFixture& f) { f.laser(std::numeric_limits<double>::infinity()); }),
         "Laserlinie"},
        {"laser_line_0", probe([](SpeFixture& f) { f.laser(0.0); }), "Laserlinie"},
        {"february_30", probe([](SpeFixture& f) { text(f, 20, "30Feb2013"); }), "Datum"},
        {"unknown_month", probe([](SpeFixture& f) { text(f, 20, "08Xyz2013"); }), "Datum"},
        {"date_without_its_end", probe([](SpeFixture& f) { text(f, 20, "08Oct20139"); }), "Datum"},
        {"hour_25", probe([](SpeFixture& f) { text(f, 172, "251122"); }), "Uhrzeit"},
        {"time_with_a_letter", probe([](SpeFixture& f) { text(f, 172, "15a122"); }), "Uhrzeit"},
        {"nan_temperature", probe([](SpeFixture& f) { f.put(36, kNaNf); }),
         "Detektortemperatur (Soll)"},
        {"below_absolute_zero", probe([](SpeFixture& f) { f.put(36, -300.0f); }),
         "Detektortemperatur (Soll)"},
        {"version_nan", probe([](SpeFixture& f) { f.version(kNaNf); }), "Dateiversion"},
    };
    SpeFixture footer;
    footer.exposure(0.0f).xdim(0).frames(0);
    footer.samplesU16(std::vector<std::uint16_t>(14, 7));
    footer.footer(withHistory(twoRegions("").text(), "cold", "-74.5", "2018-13-26T16:31:05"));
    cases.push_back({"footer_temperature_no_number", footer, "Detektortemperatur (Soll)"});
    cases.push_back({"footer_month_13", footer, "Datum"});
    cases.push_back({"footer_month_13_time", footer, "Uhrzeit"});
    return cases;
}

class DamagedField : public ::testing::TestWithParam<DamageCase> {};

// The damaged field is missing; the rest is still described.
TEST_P(DamagedField, IsShownAsMissing) {
    TempFolder dir;
    GetParam().file.writeTo(dir / "probe.spe");
    const auto described = describeSpeFile(dir / "probe.spe");
    ASSERT_TRUE(std::holds_alternative<SpeMetadata>(described));
    const auto& metadata = std::get<SpeMetadata>(described);
    EXPECT_EQ(fieldValue(metadata, GetParam().label), "–");
    EXPECT_NE(fieldValue(metadata, "Kalibrierung"), "–");
    EXPECT_EQ(fieldValue(metadata, "Datentyp"), "Ganzzahl 16 Bit ohne Vorzeichen");
}

INSTANTIATE_TEST_SUITE_P(Fields, DamagedField, ::testing::ValuesIn(damageCases()),
                         [](const auto& info) { return info.param.name; });

// What the conversion refuses as a whole, or cannot open, is not described either.
TEST(DescribeSpeFile, FailsWhereTheConversionCannotStart) {
    TempFolder dir;
    const struct {
        const char* name;
        SpeFixture file;
        Failure failure;
    } cases[] = {
        {"empty", SpeFixture().truncate(0), Failure::WrongFormat},
        {"cut_in_header", probeFixture().truncate(4099), Failure::WrongFormat},
        {"no_identifier", probeFixture().identifier(7), Failure::WrongFormat},
        {"order_6", probeFixture().order(6), Failure::WrongFormat},
    };
    for (const auto& c : cases) {
        const std::string path = dir / (std::string(c.name) + ".spe");
        c.file.writeTo(path);
        const auto described = describeSpeFile(path);
        ASSERT_TRUE(std::holds_alternative<Failure>(described)) << c.name;
        EXPECT_EQ(std::get<Failure>(described), c.failure) << c.name;
    }
    const auto missing = describeSpeFile(dir / "missing.spe");
    ASSERT_TRUE(std::holds_alternative<Failure>(missing));
    EXPECT_EQ(std::get<Failure>(missing), Failure::InputNotFound);
}

// The display: order, labels and the number formats of a fully described file.
TEST(MetadataFields, ShowEveryFieldInOrder) {
    TempFolder dir;
    acquiredProbe().writeTo(dir / "probe.spe");
    const auto described = describeSpeFile(dir / "probe.spe");
    ASSERT_TRUE(std::holds_alternative<SpeMetadata>(described));
    std::vector<std::string> shown;
    for (const MetadataField& field : metadataFields(std::get<SpeMetadata>(described))) {
        shown.push_back(field.label + ": " + field.value);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Dateiversion: 2.2",
                         "Datentyp: Ganzzahl 16 Bit ohne Vorzeichen",
                         "Abmessungen: 2 Pixel × 1 Zeile × 1 Frame",
                         "Bereich 1: 2 × 1 Pixel ab Spalte 238, Zeile 5, Binning 2 × 10",
                         "Belichtungszeit: 2.5 s",
                         "Datum: 08.10.2013",
                         "Uhrzeit: 15:31:22",
                         "Detektortemperatur (Soll): -70 °C",
                         "Detektortemperatur (Ist): –",
                         "Kalibrierung: Polynom 1. Ordnung, Koeffizienten 500; 0.1",
                         "Laserlinie: 532 nm (aus dem Dateikopf)",
                         "x-Einheiten: nm, Wellenzahl und Raman-Verschiebung",
                         "Kommentar 1: Probe A",
                         "Kommentar 2: Küvette € 5",
                     }));
}

// What the x units make of a file: the two things a file may lack.
TEST(MetadataFields, SayWhatTheUnitsCannotDo) {
    SpeMetadata noLaser;
    noLaser.hasWavelengthCalibration = true;
    noLaser.xUnitFaults.ramanShift = Failure::DivisionByZeroLaserLine;
    SpeMetadata noCalibration;
    noCalibration.laserLine = 532.0;
    noCalibration.xUnitFaults = {std::nullopt, Failure::DivisionByZeroNoCalibration,
                                 Failure::DivisionByZeroNoCalibration};
    EXPECT_EQ(fieldValue(noLaser, "x-Einheiten"),
              "keine Laserlinie: nm und Wellenzahl, Raman-Verschiebung nicht möglich");
    EXPECT_EQ(fieldValue(noCalibration, "x-Einheiten"),
              "keine Wellenlängenkalibrierung: nm gibt x in Pixeln, Wellenzahl und "
              "Raman-Verschiebung nicht möglich");
    EXPECT_EQ(fieldValue(noCalibration, "Kalibrierung"), "keine Wellenlängenkalibrierung");
    // A coefficient that is no number gives no x column in any unit (an invalid operation).
    SpeMetadata damaged = noLaser;
    damaged.polynomialOrder = 1;
    damaged.polynomialCoefficients = {500.0, kNaN};
    damaged.xUnitFaults = {Failure::Invalid, Failure::Invalid, Failure::Invalid};
    EXPECT_EQ(fieldValue(damaged, "Kalibrierung"), "Polynom 1. Ordnung, Koeffizienten 500; –");
    EXPECT_EQ(fieldValue(damaged, "x-Einheiten"),
              "Kalibrierung beschädigt: keine x-Einheit möglich");
}

struct FooterValueCase {
    std::string name;
    std::function<void(FooterXml&)> change;
    std::string label;
    std::string shown;
};

void PrintTo(const FooterValueCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kLastCount = "18446744073709551615";  // 2^64 - 1

std::vector<FooterValueCase> footerValueCases() {
    const auto list = [](const std::string& wavelengths) {
        return [wavelengths](FooterXml& xml) {
            xml.wavelengthList = "<Wavelength>" + wavelengths + "</Wavelength>";
        };
    };
    const auto column = [](const std::string& x, const std::string& binning = "1") {
        return [x, binning](FooterXml& xml) {
            xml.sensorX = x;
            xml.sensorBinning = binning;
        };
    };
    return {
        {"nan_first_wavelength", list("nan,500.2"), "Kalibrierung",
         "Wellenlängenliste – bis 500.200 nm"},
        {"nan_first_wavelength_units", list("nan,500.2"), "x-Einheiten",
         "Kalibrierung beschädigt: keine x-Einheit möglich"},
        {"infinite_last_wavelength", list("500.1,inf"), "Kalibrierung",
         "Wellenlängenliste 500.100 bis – nm"},
        {"infinite_last_wavelength_units", list("500.1,inf"), "x-Einheiten",
         "Kalibrierung beschädigt: keine x-Einheit möglich"},
        // The region takes the first two columns of the list: the third does not reach its table.
        {"nan_beyond_the_region_units", list("500.1,500.2,nan"), "x-Einheiten",
         "nm, Wellenzahl und Raman-Verschiebung"},
        {"wavelength_0_units", list("0,500.2"), "x-Einheiten",
         "nm, Wellenzahl und Raman-Verschiebung nicht möglich (Gleitkommadivision durch Null "
         "(keine Wellenlängenkalibrierung))"},
        {"laser_line_0_units", [](FooterXml& xml) { xml.laserLine = "0"; }, "x-Einheiten",
         "keine Laserlinie: nm und Wellenzahl, Raman-Verschiebung nicht möglich"},
        {"column_2_to_the_64_minus_1", column(kLastCount), "Bereich 1",
         "2 × 1 Pixel ab Spalte –, Zeile 1, Binning 1 × 1"},
        {"row_2_to_the_64_minus_1", [](FooterXml& xml) { xml.sensorY = kLastCount; }, "Bereich 1",
         "2 × 1 Pixel ab Spalte 1, Zeile –, Binning 1 × 1"},
        // Two columns from 2^64 - 3: the last one is 2^64 - 1 counted from 1, still a number.
        {"region_ending_at_the_last_column", column("18446744073709551613"), "Bereich 1",
         "2 × 1 Pixel ab Spalte 18446744073709551614, Zeile 1, Binning 1 × 1"},
        {"region_ending_beyond_the_last_column", column("18446744073709551614"), "Bereich 1",
         "2 × 1 Pixel ab Spalte –, Zeile 1, Binning 1 × 1"},
        {"binning_beyond_the_last_column", column("0", "9223372036854775808"), "Bereich 1",
         "2 × 1 Pixel ab Spalte –, Zeile 1, Binning 9223372036854775808 × 1"},
    };
}

class DamagedFooterValue : public ::testing::TestWithParam<FooterValueCase> {};

// A version-3 file with one region of two pixels, laser line 532 nm, the footer changed by the
// row: the field shows what the row says, and what the description says of each x unit is what
// its conversion does.
TEST_P(DamagedFooterValue, IsShownAsTheConversionTakesIt) {
    FooterXml xml;
    GetParam().change(xml);
    SpeFixture file = newerHeader();
    file.laser(532.0).samplesU16({812, 790}).footer(xml.text());
    TempFolder dir;
    file.writeTo(dir / "probe.spe");
    const auto described = describeSpeFile(dir / "probe.spe");
    ASSERT_TRUE(std::holds_alternative<SpeMetadata>(described));
    const auto& metadata = std::get<SpeMetadata>(described);
    EXPECT_TRUE(metadata.hasFooter);
    EXPECT_EQ(fieldValue(metadata, GetParam().label), GetParam().shown);

    const auto converted = [&](XUnit unit) {
        const MemorySource input(file.bytes().data(), file.bytes().size());
        StringTables tables;
        return convertSpe(input, {"probe", ".spe"}, unit, tables);
    };
    EXPECT_EQ(metadata.xUnitFaults.wavelength, converted(XUnit::Wavelength));
    EXPECT_EQ(metadata.xUnitFaults.wavenumber, converted(XUnit::Wavenumber));
    EXPECT_EQ(metadata.xUnitFaults.ramanShift, converted(XUnit::RamanShift));
}

INSTANTIATE_TEST_SUITE_P(Footers, DamagedFooterValue, ::testing::ValuesIn(footerValueCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

std::vector<std::uint8_t> int64Bytes(std::int64_t value) {
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::string timeAndTrackingItems(const std::string& resolution = "1000000") {
    return "<TimeStamp event=\"ExposureStarted\" type=\"Int64\" bitDepth=\"64\"" +
           (resolution.empty() ? std::string() : " resolution=\"" + resolution + "\"") +
           "/><FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>";
}

// Three frames of two unsigned 16-bit pixels, each followed by 16 bytes of metadata that the
// block `items` describes.
FooterXml metadataFooter(const std::string& items) {
    FooterXml xml;
    xml.frameCount = "3";
    xml.frameSize = "4";
    xml.frameStride = "20";
    xml.frameMetaFormat = "1";
    xml.metaFormat = "<MetaFormat><MetaBlock id=\"1\">" + items + "</MetaBlock></MetaFormat>";
    return xml;
}

// Frame u holds the pixels 10 + u and 20 + u, then the exposure's start 100895 + u x 1297384
// and the frame tracking number u + 1, both 64-bit integers.
SpeFixture metadataFile(const FooterXml& xml) {
    SpeFixture f = newerHeader();
    for (std::uint16_t u = 0; u < 3; ++u) {
        f.samplesU16({static_cast<std::uint16_t>(10 + u), static_cast<std::uint16_t>(20 + u)});
        f.rawBytes(int64Bytes(100895 + std::int64_t{u} * 1297384)).rawBytes(int64Bytes(u + 1));
    }
    return f.footer(xml.text());
}

struct FrameMetaCase {
    std::string name;
    FooterXml xml;
    std::vector<std::string> shown;  // the description's lines from "Frame-Metadaten" on
    std::size_t cutTo = 0;           // the file's bytes after the header, where it is cut
};

void PrintTo(const FrameMetaCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::string> kThreeFrames = {
    "Frame 1: Belichtungsbeginn 100895 Ticks = 0.100895 s, Frame-Nummer 1",
    "Frame 2: Belichtungsbeginn 1398279 Ticks = 1.398279 s, Frame-Nummer 2",
    "Frame 3: Belichtungsbeginn 2695663 Ticks = 2.695663 s, Frame-Nummer 3"};

std::vector<std::string> unreadable(const std::string& why) {
    return {"Frame-Metadaten: nicht lesbar (" + why + ")"};
}

std::vector<FrameMetaCase> frameMetaCases() {
    const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    FooterXml none = metadataFooter("");
    none.frameMetaFormat.clear();
    none.metaFormat.clear();
    FooterXml otherBlock = metadataFooter(timeAndTrackingItems());
    otherBlock.frameMetaFormat = "2";
    FooterXml noSize = metadataFooter(timeAndTrackingItems());
    noSize.frameSize.clear();
    FooterXml sizeInsideSamples = metadataFooter(timeAndTrackingItems());
    sizeInsideSamples.frameSize = "2";
    std::string manyItems;
    for (int k = 0; k < 65; ++k) {
        manyItems += "<Extra type=\"UInt8\" bitDepth=\"8\"/>";
    }
    FooterXml tooMany = metadataFooter(manyItems);
    tooMany.frameStride = "200";
    const std::string bothFrames = "Belichtungsbeginn und Frame-Nummer in 3 Frames";
    return {
        {"without_metadata", none, {}},
        {"time_and_tracking_number", metadataFooter(timeAndTrackingItems()),
         with({"Frame-Metadaten: " + bothFrames}, kThreeFrames)},
        // The ticks stay where the seconds cannot be told.
        {"resolution_0",
         metadataFooter(timeAndTrackingItems("0")),
         {"Frame-Metadaten: " + bothFrames,
          "Frame 1: Belichtungsbeginn 100895 Ticks (ohne Auflösung), Frame-Nummer 1",
          "Frame 2: Belichtungsbeginn 1398279 Ticks (ohne Auflösung), Frame-Nummer 2",
          "Frame 3: Belichtungsbeginn 2695663 Ticks (ohne Auflösung), Frame-Nummer 3"}},
        {"resolution_missing",
         metadataFooter(timeAndTrackingItems("")),
         {"Frame-Metadaten: " + bothFrames,
          "Frame 1: Belichtungsbeginn 100895 Ticks (ohne Auflösung), Frame-Nummer 1",
          "Frame 2: Belichtungsbeginn 1398279 Ticks (ohne Auflösung), Frame-Nummer 2",
          "Frame 3: Belichtungsbeginn 2695663 Ticks (ohne Auflösung), Frame-Nummer 3"}},
        // Other types and sizes, each read at its own place: a signed 16-bit gate delay and an
        // unsigned 16-bit item over the time stamp's low bytes, a 32-bit time over its high ones.
        {"narrower_items",
         metadataFooter("<GateTracking component=\"Delay\" type=\"Int16\" bitDepth=\"16\"/>"
                        "<Padding type=\"UInt16\" bitDepth=\"16\"/>"
                        "<TimeStamp event=\"ExposureEnded\" type=\"UInt32\" bitDepth=\"32\" "
                        "resolution=\"1000\"/>"),
         {"Frame-Metadaten: GateTracking Delay, Padding und Belichtungsende in 3 Frames",
          "Frame 1: GateTracking Delay -30177, Padding 1, Belichtungsende 0 Ticks = 0 s",
          "Frame 2: GateTracking Delay 22023, Padding 21, Belichtungsende 0 Ticks = 0 s",
          "Frame 3: GateTracking Delay 8687, Padding 41, Belichtungsende 0 Ticks = 0 s"}},
        {"double_item",
         metadataFooter("<Custom type=\"Double\" bitDepth=\"64\"/>"
                        "<FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>"),
         {"Frame-Metadaten: Custom und Frame-Nummer in 3 Frames",
          // The time stamp's bits taken as a double: a subnormal number, in the shortest text.
          "Frame 1: Custom 4.9849e-319, Frame-Nummer 1",
          "Frame 2: Custom 6.908416e-318, Frame-Nummer 2",
          "Frame 3: Custom 1.3318345e-317, Frame-Nummer 3"}},
        {"bit_depth_12", metadataFooter("<FrameTrackingNumber type=\"Int64\" bitDepth=\"12\"/>"),
         unreadable("Bittiefe passt nicht zum Typ")},
        {"bit_depth_beyond_64_bits",
         metadataFooter("<FrameTrackingNumber type=\"Int64\" bitDepth=\"18446744073709551616\"/>"),
         unreadable("Bittiefe passt nicht zum Typ")},
        {"bit_depth_missing", metadataFooter("<FrameTrackingNumber type=\"Int64\"/>"),
         unreadable("Typ, Bittiefe oder Frame-Größe fehlt")},
        {"type_missing", metadataFooter("<FrameTrackingNumber bitDepth=\"64\"/>"),
         unreadable("Typ, Bittiefe oder Frame-Größe fehlt")},
        {"type_unknown", metadataFooter("<FrameTrackingNumber type=\"Text\" bitDepth=\"64\"/>"),
         unreadable("unbekannter Typ")},
        {"frame_size_missing", noSize, unreadable("Typ, Bittiefe oder Frame-Größe fehlt")},
        {"block_missing", otherBlock, unreadable("ihre Beschreibung fehlt im XML-Anhang")},
        {"larger_than_the_frame_block",
         metadataFooter(timeAndTrackingItems() + "<Extra type=\"Int64\" bitDepth=\"64\"/>"),
         unreadable("sie passen nicht zwischen die Messwerte und den nächsten Frame")},
        {"inside_the_samples", sizeInsideSamples,
         unreadable("sie passen nicht zwischen die Messwerte und den nächsten Frame")},
        {"65_items", tooMany, unreadable("zu viele Angaben")},
        // The file ends inside the third frame's tracking number: two frames are whole.
        {"file_cut_in_the_last_frame",
         metadataFooter(timeAndTrackingItems()),
         {"Frame-Metadaten: Belichtungsbeginn und Frame-Nummer in 2 Frames", kThreeFrames[0],
          kThreeFrames[1]},
         59},
    };
}

class FrameMetadata : public ::testing::TestWithParam<FrameMetaCase> {};

// The description ends with the metadata after each frame, as far as it can be read; the
// tables are the same with or without it, whatever its description says.
TEST_P(FrameMetadata, IsListedPerFrameOrSaidToBeUnreadable) {
    const FrameMetaCase& c = GetParam();
    SpeFixture file = metadataFile(c.xml);
    if (c.cutTo != 0) {
        // The footer moves up to where the file is cut.
        file = metadataFile(c.xml).truncate(kSpeHeaderSize + c.cutTo).footer(c.xml.text());
    }
    TempFolder dir;
    file.writeTo(dir / "probe.spe");
    const auto described = describeSpeFile(dir / "probe.spe");
    ASSERT_TRUE(std::holds_alternative<SpeMetadata>(described));
    std::vector<std::string> shown;
    bool fromHere = false;
    for (const MetadataField& field : metadataFields(std::get<SpeMetadata>(described))) {
        fromHere = fromHere || field.label == "Frame-Metadaten";
        if (fromHere) {
            shown.push_back(field.label + ": " + field.value);
        }
    }
    EXPECT_EQ(shown, c.shown);

    FooterXml withoutMetadata = c.xml;
    withoutMetadata.frameMetaFormat.clear();
    withoutMetadata.metaFormat.clear();
    const auto table = [](const SpeFixture& f) {
        const MemorySource input(f.bytes().data(), f.bytes().size());
        StringTables tables;
        EXPECT_EQ(convertSpe(input, {"probe", ".spe"}, XUnit::Wavelength, tables), std::nullopt);
        return tables.tables.empty() ? std::string() : tables.tables.front().text;
    };
    SpeFixture plain = metadataFile(withoutMetadata);
    if (c.cutTo != 0) {
        plain = metadataFile(withoutMetadata)
                    .truncate(kSpeHeaderSize + c.cutTo)
                    .footer(withoutMetadata.text());
    }
    EXPECT_EQ(table(file), table(plain));
    EXPECT_NE(table(file), "");
}

INSTANTIATE_TEST_SUITE_P(Footers, FrameMetadata, ::testing::ValuesIn(frameMetaCases()),
                         [](const auto& info) { return info.param.name; });

// The footer's wavelengths as the table gives an x value: three decimals, rounded half up from
// 18 significant digits (500.0625 is a double exactly halfway, which printf's "%.3f" would round
// to the even 500.062).
TEST(MetadataFields, WavelengthListEndsHaveTheTablesThreeDecimals) {
    const struct {
        const char* list;
        const char* shown;
    } cases[] = {
        {"574.49600126636892,925.17857172644019", "Wellenlängenliste 574.496 bis 925.179 nm"},
        {"500.0625,500.2", "Wellenlängenliste 500.063 bis 500.200 nm"},
        {"500,-0.0004", "Wellenlängenliste 500.000 bis -0.000 nm"},
    };
    for (const auto& c : cases) {
        SpeMetadata metadata;
        FooterXml xml;
        xml.wavelengthList = std::string("<Wavelength>") + c.list + "</Wavelength>";
        SpeFixture file = newerHeader();
        file.samplesU16({812, 790}).footer(xml.text());
        TempFolder dir;
        file.writeTo(dir / "probe.spe");
        const auto described = describeSpeFile(dir / "probe.spe");
        ASSERT_TRUE(std::holds_alternative<SpeMetadata>(described));
        EXPECT_EQ(fieldValue(std::get<SpeMetadata>(described), "Kalibrierung"), c.shown) << c.list;
    }
}

// The two regions' frames (3 x 1 and 2 x 2 pixels) with the 4 bytes after each described: the
// frame tracking number and when the exposure started, in milliseconds (250 and 500).
SpeFixture twoRegionsWithFrameTimes() {
    FooterXml xml = twoRegionFooter();
    xml.frameMetaFormat = "1";
    xml.metaFormat =
        "<MetaFormat><MetaBlock id=\"1\"><FrameTrackingNumber type=\"UInt16\" bitDepth=\"16\"/>"
        "<TimeStamp event=\"ExposureStarted\" type=\"UInt16\" bitDepth=\"16\" "
        "resolution=\"1000\"/></MetaBlock></MetaFormat>";
    SpeFixture f = newerHeader();
    f.samplesU16({10, 20, 30, 1200, 2, 3, 4, 1, 250, 40, 50, 60, 5, 6, 7, 8, 2, 500});
    return f.footer(xml.text());
}

// Every table the batch writes for the file, asked for the frames' times or not: the file as
// a.spe and b.spe, so that the look ahead converts the second one.
std::vector<std::string> batchTables(const SpeFixture& file, bool frameTimes) {
    TempFolder dir;
    file.writeTo(dir / "a.spe");
    file.writeTo(dir / "b.spe");
    BatchRequest request;
    request.entries = {dir / "a.spe", dir / "b.spe"};
    request.unit = XUnit::Wavelength;
    request.frameTimes = frameTimes;
    request.lookahead = true;
    RecordingSurface host;
    for (const EntryOutcome& outcome : runBatchOnSurface(request, host)) {
        EXPECT_EQ(outcome.failure, std::nullopt);
    }
    std::vector<std::string> tables;
    for (const std::string& name : dir.list()) {
        if (name.ends_with(".txt")) {
            tables.push_back(readFile(dir / name));
        }
    }
    return tables;
}

// Asked for, the line of the frames' exposure starts follows the three heading lines where the
// file keeps them, one cell per intensity column (a frame's rows share its time); every other
// table is the one written without asking.
TEST(FrameTimesLine, FollowsTheHeadingWhereTheFileKeepsTheTimes) {
    const auto cut = [](const FooterXml& xml) {
        return metadataFile(xml).truncate(kSpeHeaderSize + 59).footer(xml.text());
    };
    FooterXml bitDepth12 = metadataFooter(timeAndTrackingItems());
    bitDepth12.metaFormat =
        "<MetaFormat><MetaBlock id=\"1\"><TimeStamp "
        "event=\"ExposureStarted\" type=\"Int64\" bitDepth=\"12\" "
        "resolution=\"1000000\"/></MetaBlock></MetaFormat>";
    FooterXml none = metadataFooter("");
    none.frameMetaFormat.clear();
    none.metaFormat.clear();
    const struct {
        const char* name;
        SpeFixture file;
        std::vector<std::string> timesLines;  // line 4 of each table; none: the same tables
    } cases[] = {
        {"three_frames",
         metadataFile(metadataFooter(timeAndTrackingItems())),
         {"exposure start [s]\t0.100895\t1.398279\t2.695663"}},
        // The third frame's samples are there, its metadata is not whole.
        {"cut_in_the_last_frames_metadata",
         cut(metadataFooter(timeAndTrackingItems())),
         {"exposure start [s]\t0.100895\t1.398279\t"}},
        {"rows_of_a_frame_share_its_time",
         twoRegionsWithFrameTimes(),
         {"exposure start [s]\t0.250000\t0.500000",
          "exposure start [s]\t0.250000\t0.250000\t0.500000\t0.500000"}},
        {"without_metadata", metadataFile(none), {}},
        {"time_without_resolution", metadataFile(metadataFooter(timeAndTrackingItems("0"))), {}},
        {"only_a_tracking_number",
         metadataFile(metadataFooter("<FrameTrackingNumber type=\"Int64\" bitDepth=\"64\"/>")),
         {}},
        {"unreadable_metadata", metadataFile(bitDepth12), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> plain = batchTables(c.file, false);
        const std::vector<std::string> asked = batchTables(c.file, true);
        ASSERT_EQ(asked.size(), plain.size());
        if (c.timesLines.empty()) {
            EXPECT_EQ(asked, plain);
            continue;
        }
        // a.txt, a_roi2.txt, ..., then b's: the look ahead's tables are the same.
        ASSERT_EQ(asked.size(), 2 * c.timesLines.size());
        for (std::size_t k = 0; k < asked.size(); ++k) {
            std::vector<std::string> lines = linesOf(asked[k]);
            ASSERT_GT(lines.size(), 3u);
            EXPECT_EQ(lines[3], c.timesLines[k % c.timesLines.size()]) << k;
            lines.erase(lines.begin() + 3);
            EXPECT_EQ(lines, linesOf(plain[k])) << "the rest as without the line";
        }
    }
}
