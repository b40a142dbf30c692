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
    return *source == LaserLineSource::Footer ? "footer" : "header";
}

}  // namespace

std::string infoText(const std::string& entry, const SpeMetadata& metadata) {
    std::string text = consoleName(entry) + "\n";
    for (const MetadataField& field : metadataFields(metadata)) {
        text += "  " + field.label + ": " + field.value + "\n";
    }
    return text;
}

std::string infoJson(const std::string& entry, const SpeMetadata& metadata) {
    json regions = json::array();
    for (const MetadataRegion& region : metadata.regions) {
        regions.push_back(regionJson(region));
    }
    const json object = {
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
    // Text the file holds that is not UTF-8 was made UTF-8 when read; replaced all the same
    // should anything slip through, so that a line is always valid JSON.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace quenlix::cli
