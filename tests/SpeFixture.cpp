/*
 * Builds SPE files for tests as a byte vector that chained setters fill, with the values of the
 * older format in the binary header and those of the newer one in an XML footer. The footer text
 * is composed from the string fields of FooterXml, which the ready-made cases adjust before they
 * append it behind their samples. Order matters there, because the footer's offset is taken from
 * the bytes present at that moment. Helpers for files and temporary folders complete the set.
 */
#include "SpeFixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quenlix::testing {

namespace fs = std::filesystem;

SpeFixture::SpeFixture() : bytes_(4100, 0) {
    identifier(0x01234567);
    datatype(3);
    xDimDet(1340);
    groupx(1);
    startx(1);
    exposure(1.0f);
}

// The order is one less than the number of coefficients, so {500.0, 0.1} gives 1, with 0.1 stored
// at byte 3271. The list must not be empty. Only the first six are stored, though a longer list
// still raises the order.
SpeFixture& SpeFixture::calibration(std::vector<double> coefficients) {
    order(static_cast<std::uint8_t>(coefficients.size() - 1));
    for (std::size_t k = 0; k < coefficients.size() && k < 6; ++k) {
        put(3263 + 8 * k, coefficients[k]);
    }
    return *this;
}

// The offset is the size before the XML goes in, so the samples must be there already: with 4
// bytes behind the header it is 4104.
SpeFixture& SpeFixture::footer(const std::string& xml) {
    version(3.0f).footerOffset(bytes_.size());
    bytes_.insert(bytes_.end(), xml.begin(), xml.end());
    return *this;
}

// Only ever shortens: without the minimum, a larger size would pad the file with zeros.
SpeFixture& SpeFixture::truncate(std::size_t size) {
    bytes_.resize(std::min(size, bytes_.size()));
    return *this;
}

void SpeFixture::writeTo(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    // A failed open leaves the stream in a failed state too, so this one check covers both steps.
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
}

SpeFixture probeFixture() {
    SpeFixture f;
    f.calibration({500.0, 0.1}).xdim(2).frames(1).datatype(3).samplesU16({812, 790});
    return f;
}

namespace {

// name="value", or nothing for an empty value.
std::string attribute(const char* name, const std::string& value) {
    // The value goes in as written, without escaping. Clearing a field of FooterXml thus drops its
    // attribute altogether.
    return value.empty() ? "" : std::string(" ") + name + "=\"" + value + "\"";
}

}  // namespace

// The frame block stays open until the regions are inside it. Ids 1 to 3 are used here, so further
// mappings need others.
std::string FooterXml::text() const {
    std::string xml = "<SpeFormat version=\"3.0\" xmlns=\"http://example.org/spe/2009\">";
    xml += "<DataFormat><DataBlock type=\"Frame\"" + attribute("count", frameCount) +
           attribute("pixelFormat", pixelFormat) + attribute("size", frameSize) +
           attribute("stride", frameStride) + attribute("metaFormat", frameMetaFormat) +
           " calibrations=\"1\">";
    xml += "<DataBlock type=\"Region\"" + attribute("calibrations", regionCalibrations) +
           " count=\"1\"" + attribute("width", regionWidth) + attribute("height", regionHeight) +
           "/>" + moreRegions;
    xml += "</DataBlock></DataFormat>" + metaFormat + "<Calibrations>";
    if (withWavelengthMapping) {
        xml += "<WavelengthMapping id=\"1\"" + attribute("laserLine", laserLine) + ">" +
               wavelengthList + "</WavelengthMapping>";
    }
    xml += "<SensorInformation id=\"2\" width=\"1340\" height=\"100\"/>";
    if (withSensorMapping) {
        xml += "<SensorMapping id=\"3\"" + attribute("x", sensorX) + attribute("y", sensorY) +
               attribute("width", sensorWidth) + " height=\"1\"" +
               attribute("xBinning", sensorBinning) + " yBinning=\"1\"/>";
    }
    xml += moreMappings;
    xml += "</Calibrations>";
    if (!exposureMilliseconds.empty()) {
        // The camera's settings sit deep in the history, under a namespace of their own.
        xml +=
            "<DataHistories><DataHistory><Origin><Experiment xmlns=\"http://example.org/exp\" "
            "xmlns:r=\"http://example.org/restore\"><Devices><Cameras><Camera deviceID=\"2\">"
            "<ShutterTiming><ExposureTime r:readOnly=\"False\" type=\"Double\">" +
            exposureMilliseconds +
            "</ExposureTime></ShutterTiming></Camera></Cameras></Devices></Experiment></Origin>"
            "</DataHistory></DataHistories>";
    }
    return xml + "</SpeFormat>";
}

// Each value is computed from the first rather than from its predecessor, so rounding errors do
// not add up: 500, 0.5 and 3 give "500,500.5,501". Seventeen significant digits bring back the
// same double when parsed.
std::string wavelengthRange(double first, double step, std::size_t n) {
    std::string list;
    char number[32];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(number, sizeof number, "%.17g", first + step * static_cast<double>(i));
        if (i != 0) {
            list += ',';
        }
        list += number;  // appended, not "," + std::string: GCC 12 -O3 warns falsely on that
    }
    return list;
}

// Zeroes these header fields, which leaves the footer as the place to find their values.
SpeFixture newerHeader() {
    SpeFixture f;
    f.exposure(0.0f).xDimDet(0).xdim(0).frames(0).startx(0).groupx(0);
    return f;
}

// The stride of 12 is two 16-bit samples and one 64-bit time stamp. Each stamp is written as two
// 32-bit halves, the low one first, hence the 0 after 100895.
SpeFixture frameStartsFixture() {
    FooterXml xml;
    xml.frameCount = "2";
    xml.frameStride = "12";
    xml.frameMetaFormat = "1";
    xml.metaFormat =
        "<MetaFormat><MetaBlock id=\"1\"><TimeStamp event=\"ExposureStarted\" type=\"Int64\" "
        "bitDepth=\"64\" resolution=\"1000000\"/></MetaBlock></MetaFormat>";
    SpeFixture f = newerHeader();
    f.samplesU16({812, 790}).samplesI32({100895, 0}).samplesU16({813, 791});
    f.samplesI32({1398279, 0}).footer(xml.text());
    return f;
}

// Three 4-byte floats make the frame size of 12, and the stride leaves 4 bytes of metadata behind
// them. Six sensor columns binned by 2 give the region's width of 3.
FooterXml floatFramesWithMetadataFooter() {
    FooterXml xml;
    xml.pixelFormat = "MonochromeFloating32";
    xml.frameCount = "2";
    xml.frameSize = "12";
    xml.frameStride = "16";
    xml.regionWidth = "3";
    xml.sensorX = "1";
    xml.sensorBinning = "2";
    xml.sensorWidth = "6";
    xml.wavelengthList =
        "<Wavelength xml:space=\"preserve\">" + wavelengthRange(500, 0.5, 8) + "</Wavelength>";
    xml.laserLine = "532";
    xml.exposureMilliseconds = "1500";
    return xml;
}

// The 8 bytes of a frame hold two 32-bit pixels, matched by two pairs of wavelength and error.
FooterXml stitchedErrorListFooter() {
    FooterXml xml;
    xml.pixelFormat = "MonochromeUnsigned32";
    xml.frameSize = xml.frameStride = "8";
    xml.withSensorMapping = false;
    xml.wavelengthList = "<WavelengthError>500.1,0.01 500.2,0.01</WavelengthError>";
    return xml;
}

// A frame holds 3 samples of the first region and 2 x 2 of the second: 7 samples, 14 bytes, with 4
// more up to the stride. The second region refers to mapping 4, whose 4 columns binned by 2 give
// its width.
FooterXml twoRegionFooter() {
    FooterXml xml;
    xml.frameCount = "2";
    xml.frameSize = "14";
    xml.frameStride = "18";
    xml.regionWidth = xml.sensorWidth = "3";
    xml.wavelengthList = "<Wavelength>500,501,502,503,504,505</Wavelength>";
    xml.moreRegions =
        "<DataBlock type=\"Region\" calibrations=\"2,4\" count=\"1\" width=\"2\" height=\"2\"/>";
    xml.moreMappings =
        "<SensorMapping id=\"4\" x=\"1\" y=\"5\" width=\"4\" height=\"2\" "
        "xBinning=\"2\" yBinning=\"1\"/>";
    return xml;
}

// Nine 16-bit words per frame: three for the first region, four for the second, and two of 99 that
// fill the gap up to the stride and belong to no region.
SpeFixture twoRegionFile(const FooterXml& xml) {
    SpeFixture f = newerHeader();
    f.samplesU16({10, 20, 30, 1200, 2, 3, 4, 99, 99, 40, 50, 60, 5, 6, 7, 8, 99, 99});
    f.footer(xml.text());
    return f;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TempFolder::TempFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() /
            ("quenlix-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    fs::create_directories(path_);
}

// Errors go into a code that is ignored, since an exception must not leave a destructor.
TempFolder::~TempFolder() {
    std::error_code ignored;
    // Make read-only leftovers of a test removable.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Done before the iterator advances, so that it can then enter a folder whose permissions
        // were taken away.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quenlix::testing
