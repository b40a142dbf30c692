// The file's description as display fields: German labels, numbers with a decimal point
// whatever the locale (the window's locale may be German), "–" for what is missing.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "describe/SpeMetadata.h"
#include "table/FixedFormat.h"

namespace quenlix {

namespace {

// Shown wherever a value is absent; as a plain pointer it converts to std::string in the
// conditionals below, whose other branch is a string.
constexpr const char* kMissing = "–";

// The shortest text that reads back as the same double, in plain decimals or, for the
// calibration's tiny terms, with an exponent.
std::string number(double value, std::chars_format format = std::chars_format::fixed) {
    // Even in fixed notation the longest double, a tiny one with its leading zeros and sign, stays
    // under 330 characters, so to_chars cannot run out of room and its error code needs no check.
    // It writes no terminating NUL; result.ptr marks the end.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, format);
    return std::string(text, result.ptr);
}

// A coefficient that is no finite number is damage: shown as missing.
std::string coefficientText(double value) {
    // Without this test an infinity or NaN would be printed by to_chars as a word such as "inf" or
    // "nan".
    return std::isfinite(value) ? number(value, std::chars_format::general) : kMissing;
}

// The unit brings its own leading space: 0.5 with " s" gives "0.5 s". A missing value drops the
// unit too, leaving the dash alone.
std::string withUnit(const std::optional<double>& value, const char* unit) {
    return value ? number(*value) + unit : kMissing;
}

std::string versionText(const std::optional<double>& version) {
    if (!version) {
        return kMissing;
    }
    // The shortest text of a whole number has no point, so 3.0 comes back as "3" and gets ".0"
    // added, while 2.5 stays "2.5".
    const std::string text = number(*version);
    return text.find('.') == std::string::npos ? text + ".0" : text;
}

// Only a count of exactly 1 takes the singular: "1 Zeile", but "0 Zeilen".
std::string plural(std::uint64_t count, const char* one, const char* many) {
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

// Width and height are plain numbers, but each origin and binning value may be missing by itself
// and then shows its own dash, so one gap doesn't hide the rest of the region.
std::string regionText(const MetadataRegion& region) {
    return std::to_string(region.width) + " × " + std::to_string(region.height) +
           " Pixel ab Spalte " + optionalCount(region.firstColumn) + ", Zeile " +
           optionalCount(region.firstRow) + ", Binning " + optionalCount(region.xBinning) + " × " +
           optionalCount(region.yBinning);
}

std::string twoDigits(int value) {
    // Room for any int: "%02d" sets a minimum width, not a maximum, so 7 becomes "07" and a longer
    // number is written in full.
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string dateText(const std::optional<MetadataDate>& date) {
    if (!date) {
        return kMissing;
    }
    // German order with a padded day and month, so 2 January 2003 reads "02.01.2003".
    return twoDigits(date->day) + "." + twoDigits(date->month) + "." + std::to_string(date->year);
}

std::string timeText(const std::optional<MetadataTime>& time) {
    if (!time) {
        return kMissing;
    }
    return twoDigits(time->hour) + ":" + twoDigits(time->minute) + ":" + twoDigits(time->second);
}

// As the table's x column gives a wavelength: three decimals, rounded as there.
std::string wavelengthText(const std::optional<double>& value) {
    return value ? formatFixed(*value, 0, 3) : kMissing;
}

std::string calibrationText(const SpeMetadata& metadata) {
    // The footer goes first: with one, the wavelengths are described by their first and last
    // value, and the polynomial is not looked at even if the file has it.
    if (metadata.hasFooter) {
        return "Wellenlängenliste " + wavelengthText(metadata.firstWavelength) + " bis " +
               wavelengthText(metadata.lastWavelength) + " nm";
    }
    if (!metadata.hasWavelengthCalibration) {
        return "keine Wellenlängenkalibrierung";
    }
    std::string text = "Polynom " + std::to_string(metadata.polynomialOrder.value_or(0)) +
                       ". Ordnung, Koeffizienten";
    for (std::size_t k = 0; k < metadata.polynomialCoefficients.size(); ++k) {
        // Coefficients are listed in index order, separated by semicolons; a damaged one shows as
        // a dash and keeps its place, so the others can still be matched to their powers.
        text += (k == 0 ? " " : "; ") + coefficientText(metadata.polynomialCoefficients[k]);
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

// "a", "a und b", "a, b und c".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // k == 0 is tested first, so a single item gets no "und" although it is also the last; no
        // items give an empty text.
        text += (k == 0 ? "" : k + 1 == items.size() ? " und " : ", ") + items[k];
    }
    return text;
}

// What the failing units have in common, as a user can act on it; empty where the fault itself
// says it best.
std::string unitsCause(const SpeMetadata& metadata) {
    const XUnitFaults& faults = metadata.xUnitFaults;
    // The order of the tests matters, from the broadest cause to the narrowest: without a
    // calibration the later faults are only consequences, and a missing laser line may be blamed
    // only once wavelengths and wavenumbers are known to work.
    if (!metadata.hasWavelengthCalibration) {
        return "keine Wellenlängenkalibrierung";
    }
    if (faults.wavelength) {
        return "Kalibrierung beschädigt";  // no wavelength to give in any unit
    }
    if (!faults.wavenumber && faults.ramanShift) {
        return "keine Laserlinie";  // the wavelengths give wavenumbers but no shift
    }
    return {};
}

// What each x unit makes of the file, as the conversion found it.
std::string unitsText(const SpeMetadata& metadata) {
    const XUnitFaults& faults = metadata.xUnitFaults;
    // The faults are held by reference into `metadata`, so this array is only good while
    // `metadata` lives. Its order is that of the names in the text and decides which fault counts
    // as the first.
    const struct {
        const char* name;
        const std::optional<Failure>& fault;
    } units[] = {
        {metadata.hasWavelengthCalibration ? "nm" : "nm gibt x in Pixeln", faults.wavelength},
        {"Wellenzahl", faults.wavenumber},
        {"Raman-Verschiebung", faults.ramanShift}};
    std::vector<std::string> possible;
    std::vector<std::string> impossible;
    std::optional<Failure> firstFault;
    for (const auto& unit : units) {
        (unit.fault ? impossible : possible).push_back(unit.name);
        // Keeps the earliest fault and ignores later ones; it stays empty only if no unit failed.
        firstFault = firstFault ? firstFault : unit.fault;
    }
    // With no fault the possible units are the whole answer, and unitsCause is not asked, as it
    // expects that some unit failed.
    if (!firstFault) {
        return listed(possible);
    }
    const std::string text = possible.empty()
                                 ? "keine x-Einheit möglich"
                                 : listed(possible) + ", " + listed(impossible) + " nicht möglich";
    const std::string cause = unitsCause(metadata);
    // A known cause leads, as in "keine Laserlinie: nm und Wellenzahl, Raman-Verschiebung nicht
    // möglich" when only the Raman shift fails. Otherwise the first fault's own text follows in
    // parentheses.
    return cause.empty() ? text + " (" + failureText(*firstFault) + ")" : cause + ": " + text;
}

// The two exposure events have names of their own; any other time becomes "Zeitstempel" followed
// by its event. An item that is no time keeps its element name from the file, except for the frame
// number.
std::string frameMetaItemName(const FrameMetaItem& item) {
    if (item.isTime() && item.event == "ExposureStarted") {
        return "Belichtungsbeginn";
    }
    if (item.isTime() && item.event == "ExposureEnded") {
        return "Belichtungsende";
    }
    if (item.element == "FrameTrackingNumber") {
        return "Frame-Nummer";
    }
    const std::string name = item.isTime() ? "Zeitstempel" : item.element;
    return item.event.empty() ? name : name + " " + item.event;
}

std::string frameMetaValueText(const FrameMetaItem& item, const FrameMetaValue& value) {
    // Floating values are taken out first, so to_string below, which would give a double six fixed
    // decimals, only formats whole numbers.
    if (const double* floating = std::get_if<double>(&value)) {
        return std::isfinite(*floating) ? number(*floating, std::chars_format::general) : kMissing;
    }
    const std::string whole = std::visit([](auto v) { return std::to_string(v); }, value);
    if (!item.isTime()) {
        return whole;
    }
    // The raw ticks are kept beside the seconds, as the seconds may not be known: "2500000 Ticks =
    // 2.5 s" if secondsOf gives 2.5, otherwise the ticks with "(ohne Auflösung)".
    const std::optional<double> seconds = secondsOf(item, value);
    return whole + " Ticks" + (seconds ? " = " + number(*seconds) + " s" : " (ohne Auflösung)");
}

std::string frameMetaFaultText(FrameMetaFault fault) {
    // There is no default label, so a compiler that checks switches over enums can point out an
    // enumerator without a text. None, like any value not listed, ends in the empty text.
    switch (fault) {
        case FrameMetaFault::None:
            break;
        case FrameMetaFault::MissingDescription:
            return "ihre Beschreibung fehlt im XML-Anhang";
        case FrameMetaFault::MissingAttribute:
            return "Typ, Bittiefe oder Frame-Größe fehlt";
        case FrameMetaFault::UnknownType:
            return "unbekannter Typ";
        case FrameMetaFault::BadBitDepth:
            return "Bittiefe passt nicht zum Typ";
        case FrameMetaFault::TooManyItems:
            return "zu viele Angaben";
        case FrameMetaFault::BeyondFrame:
            return "sie passen nicht zwischen die Messwerte und den nächsten Frame";
    }
    return {};
}

// What the file keeps after each frame, and of how many frames.
std::string frameMetaSummary(const SpeMetadata& metadata) {
    // Needs a frameMetaFormat that is set; appendFrameMetadata returns before calling this when
    // there is none.
    const FrameMetaFormat& format = *metadata.frameMetaFormat;
    if (format.fault != FrameMetaFault::None) {
        return "nicht lesbar (" + frameMetaFaultText(format.fault) + ")";
    }
    std::vector<std::string> names;
    for (const FrameMetaItem& item : format.items) {
        names.push_back(frameMetaItemName(item));
    }
    std::string text =
        listed(names) + " in " + plural(metadata.framesWithMetadata, "Frame", "Frames");
    // Values may be held for fewer frames than have them: with 100 such frames and 10 kept, the
    // text ends in "100 Frames, die ersten 10 gezeigt".
    if (metadata.frameMetaValues.size() < metadata.framesWithMetadata) {
        text += ", die ersten " + std::to_string(metadata.frameMetaValues.size()) + " gezeigt";
    }
    return text;
}

void appendFrameMetadata(const SpeMetadata& metadata, std::vector<MetadataField>& fields) {
    if (!metadata.frameMetaFormat) {
        return;
    }
    fields.push_back({"Frame-Metadaten", frameMetaSummary(metadata)});
    // One field per frame whose values were kept, numbered from 1 for the reader.
    for (std::size_t k = 0; k < metadata.frameMetaValues.size(); ++k) {
        fields.push_back(
            {"Frame " + std::to_string(k + 1),
             frameMetadataText(*metadata.frameMetaFormat, metadata.frameMetaValues[k])});
    }
}

}  // namespace

std::string frameMetadataText(const FrameMetaFormat& format,
                              const std::vector<FrameMetaValue>& values) {
    std::string text;
    // Items and values are paired by position. Stopping at the shorter list means a frame with too
    // few values shows those it has, and nothing is read past either end.
    for (std::size_t k = 0; k < format.items.size() && k < values.size(); ++k) {
        text += (k == 0 ? "" : ", ") + frameMetaItemName(format.items[k]) + " " +
                frameMetaValueText(format.items[k], values[k]);
    }
    return text;
}

std::vector<MetadataField> metadataFields(const SpeMetadata& metadata) {
    // The order in which fields are added is the order of the returned list. Regions go between
    // the dimensions and the exposure time, which is why the list is built in several steps.
    std::vector<MetadataField> fields = {
        {"Dateiversion", versionText(metadata.fileVersion)},
        {"Datentyp", metadata.sampleType},
        {"Abmessungen", dimensionsText(metadata)},
    };
    for (std::size_t k = 0; k < metadata.regions.size(); ++k) {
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
    // The label without a number stands only for no comment at all; a single one is already
    // "Kommentar 1". The loop below then adds nothing, so the two cases exclude each other.
    if (metadata.comments.empty()) {
        fields.push_back({"Kommentar", kMissing});
    }
    for (std::size_t k = 0; k < metadata.comments.size(); ++k) {
        fields.push_back({"Kommentar " + std::to_string(k + 1), metadata.comments[k]});
    }
    appendFrameMetadata(metadata, fields);
    return fields;
}

}  // namespace quenlix
