#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "axis/XUnit.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"
#include "table/TableFormat.h"
#include "table/TextBlock.h"
#include "table/ThousandsCells.h"

namespace quenlix {

// What a table is called after (the entry's base name and extension) and how it is written.
struct TableNames {
    std::string baseName;
    std::string extension;
    TableFormat format = TableFormat::Text;
};

// The x column's label at the start of the table's second line ("x-data = Wavelength  [nm] ",
// ...; "x-data = Pixel" for a column of pixel numbers); empty for XUnit::None.
const char* xLabel(XUnit unit, bool inPixels);

// What an entry's tables are asked to hold: the x column's unit and, on request, a fourth
// heading line of the time each frame's exposure started. A unit alone converts to a request
// (on purpose not explicit): the tables then have their three heading lines, each in the scale
// its first run asks for.
struct TableRequest {
    TableRequest(XUnit unit, bool frameTimes = false) : unit(unit), frameTimes(frameTimes) {}
    XUnit unit;
    bool frameTimes;
    // The intensity scale of each region's table, where asked for (regions beyond the list:
    // from their first run). A series joined into one table asks for the scale of them all.
    std::vector<IntensityScale> scales;

    IntensityScale scale(std::size_t region) const {
        return region < scales.size() ? scales[region] : IntensityScale::FromFirstRun;
    }
};

// The x cell of the heading line of the frames' exposure starts, which tells it from the rows.
inline constexpr const char* kFrameTimesLabel = "exposure start [s]";

// What a table's heading lines say of its file, whatever its samples.
struct TableHeading {
    std::string fileName;  // as line 1 shows it
    const char* xLabel;
    long double exposureSeconds;
    // When a frame's exposure started (s, frames from 0), where asked for and the file keeps
    // it; empty for no such line. A frame without its time gets an empty cell. Read frame by
    // frame as the line is written: a kinetic series may have millions.
    std::function<std::optional<double>(std::size_t frame)> frameStart;
    // The intensities' scale, where asked for rather than taken from the first run.
    IntensityScale scale = IntensityScale::FromFirstRun;
};

// The name as line 1 shows it: each control character as '?'.
std::string nameForLine1(std::string name);

// Line 2 without its line end: the x label, the intensity's scale and the exposure.
std::string unitsLine(const TableHeading& heading, bool thousands);

// The heading of a region's table. The footer's exposure stands in where the header's is 0.
TableHeading tableHeading(const SpeHeader& header, const SpeFooter* footer, const TableNames& names,
                          XUnit unit);

// The three heading lines: the file's name, the axes' labels with the intensity's scale and the
// exposure, and "cm" with a heading per run; then, where the heading has the frames' starts,
// kFrameTimesLabel and the start of each run's frame (`rowsPerFrame` runs a frame) in seconds
// with 6 decimals.
void writeTableHeading(const TableHeading& heading, bool thousands, std::size_t runs,
                       std::size_t rowsPerFrame, TextBlock& block);

}  // namespace quenlix
