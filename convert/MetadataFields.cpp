// The file's description as display fields: German labels, numbers with a decimal point
// whatever the locale (the window's locale may be German), "–" for what is missing.

#include <charconv>
#include <cstdio>

#include "SpeMetadata.h"

namespace quenlix {

namespace {

// Shared by the helpers below, so an absent value yields a visible dash and its row stays in the
// list. An existing value of 0 is not absent and prints as "0".
constexpr const char* kMissing = "–";

// The shortest text that reads back as the same double, in plain decimals or, for the
// calibration's tiny terms, with an exponent.
std::string number(double value, std::chars_format format = std::chars_format::fixed) {
    // In fixed notation the largest double has 309 digits before the point, and the smallest need
    // more than 320 places after it. 400 characters hold either with its sign, so result.ec is not
    // consulted.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, format);
    // to_chars writes no terminating null, so the string must be cut at result.ptr.
    return std::string(text, result.ptr);
}

std::string withUnit(const std::optional<double>& value, const char* unit) {
    return value ? number(*value) + unit : kMissing;
}

std::string versionText(const std::optional<double>& version) {
    if (!version) {
        return kMissing;
    }
    const std::string text = number(*version);
    // The shortest form of a whole number has no point: 3.0 arrives as "3" and becomes "3.0",
    // while 2.5 stays "2.5".
    return text.find('.') == std::string::npos ? text + ".0" : text;
}

std::string plural(std::uint64_t count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so 0 gives "0 Zeilen".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string dimensionsText(const SpeMetadata& metadata) {
    return plural(metadata.pixels, "Pixel", "Pixel") + " × " +
           plural(metadata.rows, "Zeile", "Zeilen") + " × " +
           plural(metadata.frames, "Frame", "Frames");
}

std::string optionalCount(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : kMissing;
}

std::string regionText(const MetadataRegion& region) {
    // Each optional part falls back on its own: an unknown column leaves a dash there, and the
    // size, row and binning still appear.
    return std::to_string(region.width) + " × " + std::to_string(region.height) +
           " Pixel ab Spalte " + optionalCount(region.firstColumn) + ", Zeile " +
           optionalCount(region.firstRow) + ", Binning " + optionalCount(region.xBinning) + " × " +
           optionalCount(region.yBinning);
}

std::string twoDigits(int value) {
    char text[16];
    // Pads but never cuts: 7 gives "07", 123 stays "123". The longest int with its sign and the
    // null needs 12 of the 16 characters.
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string dateText(const std::optional<MetadataDate>& date) {
    if (!date) {
        return kMissing;
    }
    return twoDigits(date->day) + "." + twoDigits(date->month) + "." + std::to_string(date->year);
}

std::string timeText(const std::optional<MetadataTime>& time) {
    if (!time) {
        return kMissing;
    }
    return twoDigits(time->hour) + ":" + twoDigits(time->minute) + ":" + twoDigits(time->second);
}

std::string calibrationText(const SpeMetadata& metadata) {
    // A wavelength list takes precedence over the polynomial, but only when both of its ends are
    // known.
    if (metadata.firstWavelength && metadata.lastWavelength) {
        return "Wellenlängenliste " + number(*metadata.firstWavelength) + " bis " +
               number(*metadata.lastWavelength) + " nm";
    }
    if (!metadata.hasWavelengthCalibration) {
        return "keine Wellenlängenkalibrierung";
    }
    // The order is only printed; a missing one shows as 0. How many coefficients follow depends on
    // the vector alone.
    std::string text = "Polynom " + std::to_string(metadata.polynomialOrder.value_or(0)) +
                       ". Ordnung, Koeffizienten";
    for (std::size_t k = 0; k < metadata.polynomialCoefficients.size(); ++k) {
        // General format keeps small terms short: 0.00000015 prints as 1.5e-07.
        text += (k == 0 ? " " : "; ") +
                number(metadata.polynomialCoefficients[k], std::chars_format::general);
    }
    return text;
}

std::string laserLineText(const SpeMetadata& metadata) {
    if (!metadata.laserLine) {
        return kMissing;
    }
    // Any source other than the footer is reported as the file header.
    const bool fromFooter = metadata.laserLineSource == LaserLineSource::Footer;
    return number(*metadata.laserLine) + " nm" +
           (fromFooter ? " (aus dem XML-Anhang)" : " (aus dem Dateikopf)");
}

// What each x unit makes of the file.
std::string unitsText(const SpeMetadata& metadata) {
    // Tested before the laser line: when both are missing, the message names the calibration,
    // without which neither wavenumber nor Raman shift is possible.
    if (!metadata.hasWavelengthCalibration) {
        return "keine Wellenlängenkalibrierung: nm gibt x in Pixeln, Wellenzahl und "
               "Raman-Verschiebung nicht möglich";
    }
    if (!metadata.laserLine) {
        return "keine Laserlinie: nm und Wellenzahl, Raman-Verschiebung nicht möglich";
    }
    return "nm, Wellenzahl und Raman-Verschiebung";
}

}  // namespace

std::vector<MetadataField> metadataFields(const SpeMetadata& metadata) {
    // The order of insertion is the order of the returned list; regions go between the dimensions
    // and the exposure time.
    std::vector<MetadataField> fields = {
        {"Dateiversion", versionText(metadata.fileVersion)},
        {"Datentyp", metadata.sampleType},
        {"Abmessungen", dimensionsText(metadata)},
    };
    for (std::size_t k = 0; k < metadata.regions.size(); ++k) {
        // Numbered from 1, even when there is a single region.
        fields.push_back({"Bereich " + std::to_string(k + 1), regionText(metadata.regions[k])});
    }
    fields.insert(fields.end(),
                  {
                      {"Belichtungszeit", withUnit(metadata.exposureSeconds, " s")},
                      {"Datum", dateText(metadata.date)},
                      {"Uhrzeit", timeText(metadata.time)},
                      {"Detektortemperatur (Soll)", withUnit(metadata.temperatureSetPoint, " °C")},
                      {"Detektortemperatur (Ist)", withUnit(metadata.temperatureReading, " °C")},
                      {"Kalibrierung", calibrationText(metadata)},
                      {"Laserlinie", laserLineText(metadata)},
                      {"x-Einheiten", unitsText(metadata)},
                  });
    // Without comments one unnumbered row with a dash remains, and the loop below adds nothing.
    if (metadata.comments.empty()) {
        fields.push_back({"Kommentar", kMissing});
    }
    for (std::size_t k = 0; k < metadata.comments.size(); ++k) {
        fields.push_back({"Kommentar " + std::to_string(k + 1), metadata.comments[k]});
    }
    return fields;
}

}  // namespace quenlix
