/*
 * Compares the tables of two files of a series and puts the first difference into German words,
 * the file's own value before "statt" and the first file's after it. joinMismatch works on
 * surveys, so it can refuse a join before any table is converted. The other public functions only
 * build texts, so a difference met later, while the tables are merged row by row, reads the same
 * as one found here. Nothing keeps state between calls, and an empty optional means that no
 * difference was found.
 */
#include "join/JoinChecks.h"

#include <cstring>

#include "table/FixedFormat.h"

namespace quenlix {

namespace {

// The most decimals an exposure is shown with to tell two apart.
constexpr int kMostExposureDecimals = 9;

// The region is named only where there are several: index 1 of 3 gives "(Bereich 2)". The text
// ends in ": ", so callers append their values directly.
std::string xColumnOf(const std::string& name, JoinedRegion region) {
    std::string text = "x-Spalte von " + name;
    if (region.count > 1) {
        text += " (Bereich " + std::to_string(region.index + 1) + ")";
    }
    return text + " weicht ab: ";
}

// The x label without the blanks that pad it to the labels' width.
std::string_view trimmedLabel(std::string_view label) {
    const std::size_t end = label.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : label.substr(0, end + 1);
}

// A label of blanks only gets words of its own, or the text would show nothing beside "statt".
std::string labelText(std::string_view label) {
    const std::string_view trimmed = trimmedLabel(label);
    return trimmed.empty() ? "keine Beschriftung" : std::string(trimmed);
}

// The first difference between two x columns of one region.
std::optional<std::string> xColumnMismatch(const std::string& name, JoinedRegion region,
                                           const XColumnCells& xs, const XColumnCells& firstXs) {
    // Must come before the loop, which reads firstXs at indexes bounded by the size of xs alone.
    if (xs.size() != firstXs.size()) {
        return xRowsMismatch(name, region, xs.size(), firstXs.size());
    }
    for (std::size_t j = 0; j < xs.size(); ++j) {
        if (xs.cell(j) != firstXs.cell(j)) {
            return xCellMismatch(name, region, j + 1, xs.cell(j), firstXs.cell(j));
        }
    }
    return std::nullopt;
}

// Both exposures with as many decimals as tell them apart.
std::string exposureMismatch(const std::string& name, long double exposure,
                             long double firstExposure) {
    std::string text;
    std::string firstText;
    // Both texts start empty and thus equal, so the loop runs at least once. Exposures of 0.52 and
    // 0.54 both give 0.5 at one decimal and part at two.
    for (int decimals = 1; decimals <= kMostExposureDecimals && text == firstText; ++decimals) {
        text = formatFixed(exposure, 0, decimals);
        firstText = formatFixed(firstExposure, 0, decimals);
    }
    return "Belichtungszeit von " + name + " weicht ab: " + text + " s statt " + firstText + " s";
}

}  // namespace

std::optional<std::string> joinMismatch(const TablesSurvey& first, const TablesSurvey& entry) {
    const std::string& name = entry.heading.fileName;
    const std::size_t regions = first.xs.size();
    // The loop below indexes both surveys up to this one count, so unequal counts have to return
    // here.
    if (entry.xs.size() != regions) {
        return "Bereiche von " + name + " weichen ab: " + std::to_string(entry.xs.size()) +
               " statt " + std::to_string(regions);
    }
    if (std::strcmp(entry.heading.xLabel, first.heading.xLabel) != 0) {
        // The label belongs to the whole file, so {0, 1} keeps a region number out of the text.
        return xColumnOf(name, {0, 1}) + labelText(entry.heading.xLabel) + " statt " +
               labelText(first.heading.xLabel);
    }
    for (std::size_t k = 0; k < regions; ++k) {
        if (auto mismatch = xColumnMismatch(name, {k, regions}, *entry.xs[k], *first.xs[k])) {
            return mismatch;
        }
    }
    if (entry.heading.exposureSeconds != first.heading.exposureSeconds) {
        return exposureMismatch(name, entry.heading.exposureSeconds, first.heading.exposureSeconds);
    }
    return std::nullopt;
}

std::string xRowsMismatch(const std::string& name, JoinedRegion region, std::size_t rows,
                          std::size_t firstRows) {
    return xColumnOf(name, region) + std::to_string(rows) + " statt " + std::to_string(firstRows) +
           " Zeilen";
}

std::string xMoreRowsMismatch(const std::string& name, JoinedRegion region, std::size_t firstRows) {
    // The merge only sees that the table goes on, so no row total can be given.
    return xColumnOf(name, region) + "mehr als " + std::to_string(firstRows) + " Zeilen";
}

std::string xCellMismatch(const std::string& name, JoinedRegion region, std::size_t row,
                          std::string_view cell, std::string_view firstCell) {
    return xColumnOf(name, region) + "Zeile " + std::to_string(row) + ": " + std::string(cell) +
           " statt " + std::string(firstCell);
}

std::string unitsLineMismatch(const std::string& name, JoinedRegion region, std::string_view line,
                              std::string_view joinedLine) {
    std::string text = "Zeile 2 der Tabelle von " + name;
    if (region.count > 1) {
        text += " (Bereich " + std::to_string(region.index + 1) + ")";
    }
    return text + " weicht ab: " + std::string(line) + " statt " + std::string(joinedLine);
}

}  // namespace quenlix
