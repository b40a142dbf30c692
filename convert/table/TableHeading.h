#pragma once

#include <cstddef>
#include <string>

#include "axis/XUnit.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"
#include "table/TableFormat.h"
#include "table/TextBlock.h"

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

// What a table's three heading lines say of its file, whatever its samples.
struct TableHeading {
    std::string fileName;  // as line 1 shows it
    const char* xLabel;
    long double exposureSeconds;
};

// The heading of a region's table. The footer's exposure stands in where the header's is 0.
TableHeading tableHeading(const SpeHeader& header, const SpeFooter* footer, const TableNames& names,
                          XUnit unit);

// The three heading lines: the file's name, the axes' labels with the intensity's scale and the
// exposure, and "cm" with a heading per run.
void writeTableHeading(const TableHeading& heading, bool thousands, std::size_t runs,
                       TextBlock& block);

}  // namespace quenlix
