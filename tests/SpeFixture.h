#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace quenlix::testing {

// Builds the bytes of a small SPE file field by field.
class SpeFixture {
  public:
    SpeFixture();

    SpeFixture& xDimDet(std::uint16_t v) { return put(6, v); }
    SpeFixture& exposure(float v) { return put(10, v); }
    SpeFixture& xdim(std::uint16_t v) { return put(42, v); }
    SpeFixture& datatype(std::int16_t v) { return put(108, v); }
    SpeFixture& ydim(std::uint16_t v) { return put(656, v); }
    SpeFixture& frames(std::uint32_t v) { return put(1446, v); }
    SpeFixture& startx(std::uint16_t v) { return put(1512, v); }
    SpeFixture& groupx(std::uint16_t v) { return put(1516, v); }
    SpeFixture& identifier(std::int32_t v) { return put(2996, v); }
    SpeFixture& calibration(std::vector<double> coefficients);  // order = size - 1
    SpeFixture& order(std::uint8_t v) { return put(3101, v); }
    SpeFixture& laser(double v) { return put(3311, v); }
    SpeFixture& version(float v) { return put(1992, v); }
    SpeFixture& footerOffset(std::uint64_t v) { return put(678, v); }

    // Appends the XML text after everything so far and marks it as a version-3 footer there.
    SpeFixture& footer(const std::string& xml);

    // Samples in the file's type, appended after the header.
    SpeFixture& samplesU16(const std::vector<std::uint16_t>& values) { return append(values); }
    SpeFixture& samplesI16(const std::vector<std::int16_t>& values) { return append(values); }
    SpeFixture& samplesI32(const std::vector<std::int32_t>& values) { return append(values); }
    SpeFixture& samplesF32(const std::vector<float>& values) { return append(values); }
    SpeFixture& rawBytes(const std::vector<std::uint8_t>& values) { return append(values); }

    // The file cut to its first `size` bytes.
    SpeFixture& truncate(std::size_t size);

    template <typename T>
    SpeFixture& put(std::size_t offset, T value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void writeTo(const std::filesystem::path& path) const;

  private:
    template <typename T>
    SpeFixture& append(const std::vector<T>& values) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + values.size() * sizeof(T));
        if (!values.empty()) {
            std::memcpy(bytes_.data() + at, values.data(), values.size() * sizeof(T));
        }
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

// The one-frame file of the worked example: calibration 500 + 0.1 x, 1 s, counts 812, 790.
SpeFixture probeFixture();

// The XML footer of a version-3 file with one frame of one region, as the newer acquisition
// software writes it. Numbers are text, so that a test can put anything there; an empty text
// leaves the attribute or element out.
struct FooterXml {
    std::string pixelFormat = "MonochromeUnsigned16";
    std::string frameCount = "1";
    std::string frameSize = "4";
    std::string frameStride = "4";
    std::string regionWidth = "2";
    std::string regionHeight = "1";
    std::string regionCalibrations = "2,3";
    // Raw XML after the first region (further regions) and after its sensor mapping (theirs).
    std::string moreRegions;
    std::string moreMappings;
    // The children of WavelengthMapping, and its laserLine.
    std::string wavelengthList = "<Wavelength xml:space=\"preserve\">500.1,500.2</Wavelength>";
    std::string laserLine;
    std::string sensorX = "0";
    std::string sensorY = "0";
    std::string sensorBinning = "1";
    std::string sensorWidth = "2";
    bool withSensorMapping = true;
    bool withWavelengthMapping = true;
    std::string exposureMilliseconds;
    // The frame's metaFormat (the id of its metadata block) and the raw XML after DataFormat
    // that describes the metadata after each frame.
    std::string frameMetaFormat;
    std::string metaFormat;

    std::string text() const;
};

// n comma-separated wavelengths first, first + step, ... with up to 17 significant digits.
std::string wavelengthRange(double first, double step, std::size_t n);

// Files of the newer acquisition software, shared by the tests, the fixture set and the fuzz
// seeds.

// A header as the newer software leaves it: no calibration, no exposure, no geometry.
SpeFixture newerHeader();

// Two frames of the first-start fixture's 2 x 1 region of uint16 (812, 790 and 813, 791), each
// followed by its exposure start: 100895 and 1398279 ticks of a microsecond.
SpeFixture frameStartsFixture();

// Two frames of one 3 x 1 region of floats, binned by 2 from sensor column 1 of 6, with 4 bytes
// of per-frame metadata after each; 8 wavelengths from 500 nm in steps of 0.5 nm, laser line
// 532 nm, 1.5 s.
FooterXml floatFramesWithMetadataFooter();

// One frame of two unsigned 32-bit pixels whose list is stitched (one wavelength per stored
// pixel, no sensor mapping), in pairs of wavelength and error.
FooterXml stitchedErrorListFooter();

// Two regions of every frame, then 4 bytes of metadata: region 1 is 3 x 1 pixels from sensor
// column 0, region 2 is 2 x 2 pixels binned by 2 from column 1, so its centres lie halfway
// between columns 1 and 2, and 3 and 4. Two frames of 18 bytes.
FooterXml twoRegionFooter();
// Those frames after a newer header, each region's samples counting up from 10 and 2.
SpeFixture twoRegionFile(const FooterXml& xml = twoRegionFooter());

std::string readFile(const std::filesystem::path& path);
// Names of all entries of a folder, hidden ones included, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& folder);
void writeFile(const std::filesystem::path& path, const std::string& text);

// A fresh empty folder under the system's temporary folder, removed again at destruction.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> list() const { return listFolder(path_); }

  private:
    std::filesystem::path path_;
};

}  // namespace quenlix::testing
