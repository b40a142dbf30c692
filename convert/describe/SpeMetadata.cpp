#include "describe/SpeMetadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "axis/TCurveFit.h"
#include "axis/XAxis.h"
#include "describe/MetadataText.h"
#include "entry/InputFile.h"
#include "platform/PathText.h"
#include "spe/SpeFile.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"

namespace quenlix {

namespace {

// Below absolute zero or above this no detector is kept: such a reading is damage.
constexpr double kAbsoluteZero = -273.15;
constexpr double kHottestDetector = 1000.0;

// A header float as the decimal number it was written as (the shortest text that gives it back):
// an exposure of 5e-05 s then stays 5e-05 and does not become 4.999999873689376e-05.
double decimalOf(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    double decimal = value;
    std::from_chars(text, result.ptr, decimal);
    return decimal;
}

std::optional<double> finite(double value) {
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<double> finiteNonNegative(double value) {
    return std::isfinite(value) && value >= 0.0 ? std::optional<double>(value) : std::nullopt;
}

std::optional<double> plausibleTemperature(std::optional<double> celsius) {
    if (!celsius || !std::isfinite(*celsius) || *celsius < kAbsoluteZero ||
        *celsius > kHottestDetector) {
        return std::nullopt;
    }
    return celsius;
}

std::string sampleTypeText(SampleType type) {
    switch (type) {
        case SampleType::Float32:
            return "Gleitkomma 32 Bit";
        case SampleType::Int32:
            return "Ganzzahl 32 Bit mit Vorzeichen";
        case SampleType::Int16:
            return "Ganzzahl 16 Bit mit Vorzeichen";
        case SampleType::UInt16:
            return "Ganzzahl 16 Bit ohne Vorzeichen";
        case SampleType::UInt32:
            return "Ganzzahl 32 Bit ohne Vorzeichen";
    }
    return {};
}

// A field 0 in the header's region list means it was not set.
std::optional<std::uint64_t> setField(std::uint16_t value) {
    return value != 0 ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// The first column (or row) of a region counted from 1, from the one counted from 0 that the file
// gives; nothing where the region, `count` stored pixels of `binning` sensor pixels each, would
// end beyond the last one a 64-bit count can number: no sensor has it, and the count from 1 of
// the very last one would wrap to 0.
std::optional<std::uint64_t> firstFromOne(std::uint64_t first, std::uint64_t count,
                                          std::uint64_t binning) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t stored = std::max<std::uint64_t>(count, 1);
    if (binning == 0 || binning > kLast / stored || first > kLast - stored * binning) {
        return std::nullopt;
    }
    return first + 1;
}

void describeGeometry(const SpeHeader& header, const SpeFooter* footer, SpeMetadata& metadata) {
    if (footer == nullptr) {
        const SampleLayout layout = headerSampleLayout(header);
        metadata.sampleKind = layout.type;
        metadata.regions.push_back({layout.pixels, layout.rows, setField(header.startx),
                                    setField(header.starty), setField(header.groupx),
                                    setField(header.groupy)});
        metadata.frames = layout.frames;
    } else {
        metadata.sampleKind = footer->regions.front().layout.type;
        for (const SpeRegion& region : footer->regions) {
            MetadataRegion described{region.layout.pixels, region.layout.rows, {}, {}, {}, {}};
            if (region.sensor) {
                const SensorPlacement& sensor = *region.sensor;
                described.firstColumn =
                    firstFromOne(sensor.x, region.layout.pixels, sensor.xBinning);
                described.firstRow = firstFromOne(sensor.y, region.layout.rows, sensor.yBinning);
                described.xBinning = region.sensor->xBinning;
                described.yBinning = region.sensor->yBinning;
            }
            metadata.regions.push_back(described);
        }
        metadata.frames = footer->regions.front().layout.frames;
    }
    metadata.sampleType = sampleTypeText(metadata.sampleKind);
    metadata.pixels = metadata.regions.front().width;
    metadata.rows = metadata.regions.front().height;
}

// Newer files leave the header's acquisition fields empty and keep them in the footer.
void describeAcquisition(const SpeHeader& header, const SpeFooter* footer, SpeMetadata& metadata) {
    if (header.exp_sec == 0.0f && footer != nullptr && footer->exposureMilliseconds) {
        metadata.exposureSeconds = finiteNonNegative(*footer->exposureMilliseconds / 1000.0);
    } else {
        metadata.exposureSeconds = finiteNonNegative(decimalOf(header.exp_sec));
    }
    if (footer != nullptr) {
        metadata.date = isoDate(footer->created);
        metadata.time = isoTime(footer->created);
        metadata.temperatureSetPoint = plausibleTemperature(footer->temperatureSetPoint);
        metadata.temperatureReading = plausibleTemperature(footer->temperatureReading);
        return;
    }
    metadata.date = headerDate(std::string_view(header.date, sizeof header.date));
    metadata.time =
        headerTime(std::string_view(header.ExperimentTimeLocal, sizeof header.ExperimentTimeLocal));
    metadata.temperatureSetPoint = plausibleTemperature(decimalOf(header.DetTemperature));
}

// What each unit makes of the file: every table's x column computed as the conversion computes it.
XUnitFaults xUnitFaults(const SpeHeader& header, const SpeFooter* footer) {
    TCurveFit fit;
    return {xColumnFault(header, footer, XUnit::Wavelength, fit),
            xColumnFault(header, footer, XUnit::Wavenumber, fit),
            xColumnFault(header, footer, XUnit::RamanShift, fit)};
}

void describeCalibration(const SpeHeader& header, const SpeFooter* footer, SpeMetadata& metadata) {
    if (footer != nullptr) {
        metadata.firstWavelength = finite(footer->firstListedWavelength);
        metadata.lastWavelength = finite(footer->lastListedWavelength);
    } else {
        metadata.polynomialOrder = header.polynom_order;
        metadata.polynomialCoefficients.assign(header.polynom_coeff,
                                               header.polynom_coeff + header.polynom_order + 1);
    }
    metadata.hasWavelengthCalibration = !xColumnInPixels(header, footer, XUnit::Wavelength);
    metadata.xUnitFaults = xUnitFaults(header, footer);
    // The line the Raman shift is taken from: the footer's where it gives one, as in the table.
    const bool fromFooter = footer != nullptr && footer->laserLine;
    const double line = fromFooter ? *footer->laserLine : header.laser_position;
    if (std::isfinite(line) && line > 0.0) {
        metadata.laserLine = line;
        metadata.laserLineSource = fromFooter ? LaserLineSource::Footer : LaserLineSource::Header;
    }
}

void describeComments(const SpeHeader& header, SpeMetadata& metadata) {
    for (const auto& comment : header.Comments) {
        std::string text = textFromCodePage(std::string_view(comment, sizeof comment));
        if (!text.empty()) {
            metadata.comments.push_back(std::move(text));
        }
    }
}

// The metadata after each frame, read frame by frame from the file, of at most
// kMaxDescribedFrames frames.
void describeFrameMetadata(const ByteSource& input, const SpeFileStart& start,
                           SpeMetadata& metadata) {
    const SpeFooter* footer = start.footer();
    if (footer == nullptr || !footer->frameMetadata) {
        return;
    }
    metadata.frameMetaFormat = footer->frameMetadata;
    const SampleLayout& layout = footer->regions.front().layout;
    const FrameMetaPlace place{&*footer->frameMetadata, layout.frameStride,
                               static_cast<std::size_t>(std::min<std::uint64_t>(
                                   input.bytesFrom(kSpeHeaderSize), start.end.maxSampleBytes))};
    const std::size_t frames = framesWithMetadata(place, layout.frames);
    metadata.framesWithMetadata = frames;
    for (std::size_t frame = 0; frame < std::min(frames, kMaxDescribedFrames); ++frame) {
        auto values = readFrameMetadata(input, place, frame);
        if (!values) {
            break;
        }
        metadata.frameMetaValues.push_back(std::move(*values));
    }
}

std::variant<SpeMetadata, Failure> describeOpenFile(const ByteSource& input,
                                                    const std::string& path) {
    // What the conversion refuses as a whole is no file to describe either.
    const std::variant<SpeFileStart, Failure> read = readSpeFileStart(input);
    if (const Failure* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    const SpeHeader& header = std::get<SpeFileStart>(read).header;
    const SpeFooter* footer = std::get<SpeFileStart>(read).footer();
    SpeMetadata metadata;
    metadata.fileName = platform::textFromPath(platform::pathFromText(path).filename());
    const double version = decimalOf(header.file_header_ver);
    if (std::isfinite(version) && version > 0.0) {
        metadata.fileVersion = version;
    }
    metadata.hasFooter = footer != nullptr;
    metadata.sampleTypeCode = header.datatype;
    describeGeometry(header, footer, metadata);
    describeAcquisition(header, footer, metadata);
    describeCalibration(header, footer, metadata);
    describeComments(header, metadata);
    describeFrameMetadata(input, std::get<SpeFileStart>(read), metadata);
    return metadata;
}

}  // namespace

std::variant<SpeMetadata, Failure> describeSpeFile(const std::string& path) {
    const std::optional<platform::FileSource> input = openInputFile(path);
    if (!input) {
        return isRegularFileAt(path) ? Failure::InputNotReadable : Failure::InputNotFound;
    }
    return describeOpenFile(*input, path);
}

}  // namespace quenlix
