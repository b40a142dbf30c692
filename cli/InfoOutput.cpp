/*
 * Turns one file's metadata into an indented text listing or a single line of JSON. The text form
 * takes its labels and values ready made from metadataFields, while the JSON form is built key by
 * key from small helpers that each return a finished value. Unset optionals become null, so their
 * keys stay in place; frameMetadata is left out instead, as is ticksPerSecond for items that are
 * not times. Nothing is printed or kept between calls: the caller gets a string.
 */
#include "InfoOutput.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "ConsoleName.h"

namespace quenlix::cli {

namespace {

// Keys in the order written, the file first.
using json = nlohmann::ordered_json;

template <typename T>
json orNull(const std::optional<T>& value) {
    // The optional is tested, not its value, so a stored 0 stays 0. Both branches are json because
    // the conditional needs one common type.
    return value ? json(*value) : json(nullptr);
}

std::string sampleTypeKey(SampleType type) {
    switch (type) {
        case SampleType::Float32:
            return "float32";
        case SampleType::Int32:
            return "int32";
        case SampleType::Int16:
            return "int16";
        case SampleType::UInt16:
            return "uint16";
        case SampleType::UInt32:
            return "uint32";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers that
    // check switches can point out a new enumerator here.
    return {};
}

json regionJson(const MetadataRegion& region) {
    return {{"width", region.width},
            {"height", region.height},
            {"firstColumn", orNull(region.firstColumn)},
            {"firstRow", orNull(region.firstRow)},
            {"xBinning", orNull(region.xBinning)},
            {"yBinning", orNull(region.yBinning)}};
}

json dateJson(const std::optional<MetadataDate>& date) {
    if (!date) {
        return nullptr;
    }
    // Zero padding keeps the width fixed: year 2024, month 3, day 7 gives 2024-03-07.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
    return text;
}

json timeJson(const std::optional<MetadataTime>& time) {
    if (!time) {
        return nullptr;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time->hour, time->minute, time->second);
    return text;
}

// Whether coefficients are listed hangs on polynomialOrder alone: without an order the key is
// null, whatever the vector holds.
json calibrationJson(const SpeMetadata& metadata) {
    return {{"wavelengthCalibrated", metadata.hasWavelengthCalibration},
            {"polynomialOrder", orNull(metadata.polynomialOrder)},
            {"polynomialCoefficients",
             metadata.polynomialOrder ? json(metadata.polynomialCoefficients) : json(nullptr)},
            {"firstWavelength", orNull(metadata.firstWavelength)},
            {"lastWavelength", orNull(metadata.lastWavelength)}};
}

json laserSourceJson(const std::optional<LaserLineSource>& source) {
    if (!source) {
        return nullptr;
    }
    // Any source other than Footer comes out as "header", so a new enumerator needs its own case
    // here.
    return *source == LaserLineSource::Footer ? "footer" : "header";
}

std::string frameMetaTypeKey(const FrameMetaItem& item) {
    // The width in the name is in bits: a signed item of 8 bytes becomes "int64".
    const std::string bits = std::to_string(item.bytes * 8);
    switch (item.type) {
        case FrameMetaType::SignedInteger:
            return "int" + bits;
        case FrameMetaType::UnsignedInteger:
            return "uint" + bits;
        case FrameMetaType::FloatingPoint:
            return "float" + bits;
    }
    return {};
}

std::string lowerFirst(std::string name) {
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') {
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    }
    return name;
}

// A frame's key of the item: a time stamp by its event ("exposureStarted"), any other item by
// its element and what it adds ("frameTrackingNumber", "gateTrackingDelay").
std::string frameMetaKey(const FrameMetaItem& item) {
    // A time item without an event falls through to its element's name.
    if (item.isTime() && !item.event.empty()) {
        return lowerFirst(item.event);
    }
    // Only the element's first letter is lowered; the event keeps its capital, which marks the
    // joint in the camel-case key.
    return lowerFirst(item.element) + item.event;
}

json frameMetaFaultJson(FrameMetaFault fault) {
    switch (fault) {
        case FrameMetaFault::None:
            // No fault leaves the switch and is written as null.
            break;
        case FrameMetaFault::MissingDescription:
            return "missingDescription";
        case FrameMetaFault::MissingAttribute:
            return "missingAttribute";
        case FrameMetaFault::UnknownType:
            return "unknownType";
        case FrameMetaFault::BadBitDepth:
            return "badBitDepth";
        case FrameMetaFault::TooManyItems:
            return "tooManyItems";
        case FrameMetaFault::BeyondFrame:
            return "beyondFrame";
    }
    return nullptr;
}

json frameMetaItemJson(const FrameMetaItem& item) {
    json described = {{"element", item.element},
                      {"event", item.event.empty() ? json(nullptr) : json(item.event)},
                      {"type", frameMetaTypeKey(item)}};
    if (item.isTime()) {
        described["ticksPerSecond"] = orNull(item.ticksPerSecond);
    }
    return described;
}

// A value as the file stores it; a time stamp's ticks with their seconds.
json frameMetaValueJson(const FrameMetaItem& item, const FrameMetaValue& value) {
    // Built from the alternative the variant holds, so an integer stays an integer in the JSON
    // rather than passing through a double.
    const json stored = std::visit([](auto v) { return json(v); }, value);
    if (!item.isTime()) {
        return stored;
    }
    return {{"ticks", stored}, {"seconds", orNull(secondsOf(item, value))}};
}

json frameJson(std::size_t index, const FrameMetaFormat& format,
               const std::vector<FrameMetaValue>& values) {
    // The index counts from 0, the written frame number from 1. The doubled braces make an object
    // with one pair.
    json frame = {{"frame", index + 1}};
    // Stops at the shorter list, so a frame with fewer values than items simply lacks the later
    // keys.
    for (std::size_t k = 0; k < format.items.size() && k < values.size(); ++k) {
        std::string key = frameMetaKey(format.items[k]);
        // Two items of the same kind keep both values: the second one's key names its place.
        if (frame.contains(key)) {
            // The place counts from 1: a repeated "frameTrackingNumber" at k = 2 becomes
            // "frameTrackingNumber3". The check also protects the "frame" key set above.
            key += std::to_string(k + 1);
        }
        frame[key] = frameMetaValueJson(format.items[k], values[k]);
    }
    return frame;
}

json frameMetadataJson(const SpeMetadata& metadata) {
    // Dereferenced unchecked: the caller must have made sure that the format is present, as
    // infoJson does.
    const FrameMetaFormat& format = *metadata.frameMetaFormat;
    // Starts as an array so that a format without items gives [], where a default-constructed json
    // would give null.
    json items = json::array();
    for (const FrameMetaItem& item : format.items) {
        items.push_back(frameMetaItemJson(item));
    }
    json frames = json::array();
    for (std::size_t k = 0; k < metadata.frameMetaValues.size(); ++k) {
        frames.push_back(frameJson(k, format, metadata.frameMetaValues[k]));
    }
    return {{"problem", frameMetaFaultJson(format.fault)},
            {"items", items},
            {"framesWithMetadata", metadata.framesWithMetadata},
            {"frames", frames}};
}

}  // namespace

std::string infoText(const std::string& entry, const SpeMetadata& metadata) {
    // A line break in the name shows as \n here, so the heading stays on one line.
    std::string text = consoleName(entry) + "\n";
    for (const MetadataField& field : metadataFields(metadata)) {
        text += "  " + field.label + ": " + field.value + "\n";
    }
    return text;
}

// The result has no line break at its end, unlike infoText's. The entry goes in without
// consoleName, because dump escapes control characters itself and a JSON reader gets the real name
// back.
std::string infoJson(const std::string& entry, const SpeMetadata& metadata) {
    json regions = json::array();
    for (const MetadataRegion& region : metadata.regions) {
        regions.push_back(regionJson(region));
    }
    // Keys are written in the order listed here, so moving an entry changes the output.
    json object = {
        {"file", entry},
        {"name", metadata.fileName},
        {"version", orNull(metadata.fileVersion)},
        {"footer", metadata.hasFooter},
        {"dataType", sampleTypeKey(metadata.sampleKind)},
        {"dataTypeCode", metadata.sampleTypeCode},
        {"pixels", metadata.pixels},
        {"rows", metadata.rows},
        {"frames", metadata.frames},
        {"regions", regions},
        {"exposureSeconds", orNull(metadata.exposureSeconds)},
        {"date", dateJson(metadata.date)},
        {"time", timeJson(metadata.time)},
        {"temperatureSetPoint", orNull(metadata.temperatureSetPoint)},
        {"temperatureReading", orNull(metadata.temperatureReading)},
        {"calibration", calibrationJson(metadata)},
        {"laserLine", orNull(metadata.laserLine)},
        {"laserLineSource", laserSourceJson(metadata.laserLineSource)},
        {"comments", metadata.comments},
    };
    // Only files that carry it get the key: every other file's line stays as it is.
    if (metadata.frameMetaFormat) {
        // Added after the others, so it comes last in the line.
        object["frameMetadata"] = frameMetadataJson(metadata);
    }
    // Text the file holds that is not UTF-8 was made UTF-8 when read; replaced all the same
    // should anything slip through, so that a line is always valid JSON.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quenlix::cli
