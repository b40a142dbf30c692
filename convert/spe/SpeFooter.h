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

// How the value of a per-frame metadata item is stored.
enum class FrameMetaType { SignedInteger, UnsignedInteger, FloatingPoint };

// One item of the metadata the camera writes after the samples of every frame: a time stamp
// (when the exposure started or ended, in ticks), the frame tracking number, a gate's delay, ...
struct FrameMetaItem {
    std::string element;  // the element that describes it: "TimeStamp", "FrameTrackingNumber"
    // What it tells of its kind: a time stamp's event ("ExposureStarted"), another item's
    // component ("Delay"); empty where the file says nothing more.
    std::string event;
    FrameMetaType type = FrameMetaType::SignedInteger;
    std::size_t bytes = 8;   // 1, 2, 4 or 8
    std::size_t offset = 0;  // bytes from a frame's first byte to the value
    // A time stamp's ticks per second; none where the file gives no positive whole number.
    std::optional<std::uint64_t> ticksPerSecond;

    bool isTime() const { return element == "TimeStamp"; }
    bool operator==(const FrameMetaItem&) const = default;
};

// Why per-frame metadata that a footer announces is left unread.
enum class FrameMetaFault {
    None,
    MissingDescription,  // the frame names a metadata block the footer does not hold
    MissingAttribute,    // an item without its type or bit depth, or a frame without its size
    UnknownType,         // an item of a type that is no integer or floating-point number
    BadBitDepth,         // a bit depth its type cannot have
    TooManyItems,        // more items than any camera writes
    BeyondFrame,         // the items do not fit between the samples and the next frame
};

// The per-frame metadata a footer describes: its items in the order they follow the samples,
// or, where they cannot be placed, none and the fault.
struct FrameMetaFormat {
    std::vector<FrameMetaItem> items;
    FrameMetaFault fault = FrameMetaFault::None;

    bool operator==(const FrameMetaFormat&) const = default;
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
    // None where the frames carry no metadata.
    std::optional<FrameMetaFormat> frameMetadata;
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
