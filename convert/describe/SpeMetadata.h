#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "describe/MetadataText.h"
#include "outcome/Failure.h"
#include "spe/FrameMetadata.h"
#include "spe/SampleLayout.h"
#include "spe/SpeFooter.h"

// What a user looks for in an SPE file besides its samples: geometry, acquisition settings, the
// calibration and the laser line, read with the same bounds and checks as the conversion, and
// shown as text. A damaged field is missing, never guessed.

namespace quenlix {

// One line of the description: a German label and its display text.
struct MetadataField {
    std::string label;  // German, e.g. "Belichtungszeit"
    std::string value;  // display text (UTF-8); "–" when missing or damaged
};

// One region of interest of every frame.
struct MetadataRegion {
    std::uint64_t width = 0;   // stored pixels per row
    std::uint64_t height = 0;  // rows
    // Where it lies on the detector, counted from 1, and how many detector pixels make one
    // stored pixel; missing where the file does not say, and the position also where the region
    // would reach beyond the last column or row a 64-bit count can number.
    std::optional<std::uint64_t> firstColumn;
    std::optional<std::uint64_t> firstRow;
    std::optional<std::uint64_t> xBinning;
    std::optional<std::uint64_t> yBinning;

    bool operator==(const MetadataRegion&) const = default;
};

enum class LaserLineSource { Header, Footer };

// What the conversion makes of the x column in each unit: nothing where every table of the file
// gets one, else the fault that fails the file.
struct XUnitFaults {
    std::optional<Failure> wavelength;
    std::optional<Failure> wavenumber;
    std::optional<Failure> ramanShift;

    bool operator==(const XUnitFaults&) const = default;
};

struct SpeMetadata {
    std::string fileName;               // the file's name without its folders
    std::optional<double> fileVersion;  // the header's version, 3.0 and later with a footer
    bool hasFooter = false;             // a usable XML footer describes the samples
    // The sample type as the samples are read: "Gleitkomma 32 Bit", ...; the header's code too.
    std::string sampleType;
    std::int16_t sampleTypeCode = 0;
    SampleType sampleKind = SampleType::Int32;

    std::uint64_t pixels = 0;  // stored pixels per row of the first region
    std::uint64_t rows = 0;    // rows per frame of the first region
    std::uint64_t frames = 0;
    std::vector<MetadataRegion> regions;

    std::optional<double> exposureSeconds;
    std::optional<MetadataDate> date;
    std::optional<MetadataTime> time;
    std::optional<double> temperatureSetPoint;  // degrees Celsius
    std::optional<double> temperatureReading;   // degrees Celsius

    // The header's calibration polynomial (pixel from 1 -> nm), constant term first, when the
    // file is converted from its header and has one.
    std::optional<int> polynomialOrder;
    std::vector<double> polynomialCoefficients;
    // The footer's wavelength list, its first and last value (nm); each missing where it is no
    // finite number.
    std::optional<double> firstWavelength;
    std::optional<double> lastWavelength;
    // False when the x column in nm can only be the pixel number: no wavelength to give.
    bool hasWavelengthCalibration = false;
    XUnitFaults xUnitFaults;

    std::optional<double> laserLine;  // nm; missing when 0, not a number or unreadable
    std::optional<LaserLineSource> laserLineSource;

    std::vector<std::string> comments;  // UTF-8, the non-empty ones in order

    // What the footer says of the metadata after each frame; none where the frames carry none.
    std::optional<FrameMetaFormat> frameMetaFormat;
    // Frames whose metadata the file holds whole, and the values of the first of them (at most
    // kMaxDescribedFrames), in the order of the format's items.
    std::uint64_t framesWithMetadata = 0;
    std::vector<std::vector<FrameMetaValue>> frameMetaValues;

    bool operator==(const SpeMetadata&) const = default;
};

// The description lists the metadata of this many frames at most; a kinetic series may have
// millions, and a description of them all would be larger than the file.
inline constexpr std::size_t kMaxDescribedFrames = 100000;

// Describes the file at `path` without converting it; the Failure (InputNotFound,
// InputNotReadable, WrongFormat, ...) when it cannot be described at all.
std::variant<SpeMetadata, Failure> describeSpeFile(const std::string& path);

// The items of one frame's metadata as one line of text: "Belichtungsbeginn 100895 Ticks =
// 0.100895 s, Frame-Nummer 1"; "–" for a value that is no finite number.
std::string frameMetadataText(const FrameMetaFormat& format,
                              const std::vector<FrameMetaValue>& values);

// The fields in display order, German labels, as the console's text and the preview show them.
std::vector<MetadataField> metadataFields(const SpeMetadata& metadata);

}  // namespace quenlix
