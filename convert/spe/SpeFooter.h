#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteSource.h"
#include "spe/SampleLayout.h"
#include "spe/SpeHeader.h"

namespace quenlix {

// Where a region lies on the sensor, from its sensor mapping: its first column and row counted
// from 0, and how many sensor pixels make one stored pixel along each.
struct SensorPlacement {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t xBinning = 1;
    std::uint64_t yBinning = 1;
};

// One region of interest of every frame: where its samples lie and the wavelength at the centre
// of each of its stored pixels.
struct SpeRegion {
    SampleLayout layout;
    std::vector<double> wavelengths;
    std::optional<SensorPlacement> sensor;  // none without a complete sensor mapping
};

// Files of header version 3.0 and later keep their geometry, wavelength calibration and
// acquisition settings in an XML footer after the samples. This is what the tables take from it.
struct SpeFooter {
    // The regions of every frame in the order they are stored, the first one opening the frame;
    // never empty. Each region makes a table of its own.
    std::vector<SpeRegion> regions;
    // False when a region after the first cannot be placed in its frame or has no wavelength
    // for every stored pixel: the file cannot then be converted whole.
    bool everyRegionDescribed = true;
    std::optional<double> laserLine;  // nm
    std::optional<double> exposureMilliseconds;
    // What the file's description shows besides: the wavelength list's ends (nm), the sensor's
    // temperature (degrees Celsius) and when the file was made (ISO 8601 text as written).
    double firstListedWavelength = 0.0;
    double lastListedWavelength = 0.0;
    std::optional<double> temperatureSetPoint;
    std::optional<double> temperatureReading;
    std::string created;
};

// Footers larger than this are not read; the file then converts from its header. A 1340-pixel
// footer is about 40 KB, a stitched spectrum of 100000 pixels about 3 MB. Reading one takes at
// most this much memory too: its text, the XML tree made from it and the wavelengths it lists.
inline constexpr std::size_t kMaxFooterBytes = std::size_t{16} << 20;

// The footer's description, or nothing when the text is not a footer the table can use: not
// well-formed XML, no frame geometry that can be addressed, or no wavelength for every stored
// pixel of the first region; or when the text with its tree and wavelengths would take more than
// kMaxFooterBytes. Any content is safe to pass.
std::optional<SpeFooter> parseSpeFooter(std::string xml);

struct SpeFooterRead {
    // The sample bytes end where the footer starts: the most the samples may take.
    std::size_t maxSampleBytes = std::numeric_limits<std::size_t>::max();
    std::optional<SpeFooter> footer;

    const SpeFooter* usable() const { return footer ? &*footer : nullptr; }
};

// Whether the header's version is one that keeps a footer (3.0 and later). Older files may hold
// anything where the footer's offset is kept.
bool announcesFooter(const SpeHeader& header);

// Reads and parses the footer once when the header's version is 3.0 or later and the footer's
// offset lies inside the file at or after the end of the header; reads nothing from other files.
SpeFooterRead readSpeFooter(const ByteSource& source, const SpeHeader& header);

}  // namespace quenlix
