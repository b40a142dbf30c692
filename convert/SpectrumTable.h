#pragma once

#include <string>
#include <vector>

#include "OutputSink.h"
#include "SampleBlock.h"
#include "SpeFooter.h"
#include "SpeHeader.h"
#include "Workspace.h"
#include "XAxis.h"
#include "XColumnCells.h"
#include "XUnit.h"

namespace quenlix {

struct TableNames {
    std::string baseName;
    std::string extension;
};

// The x column's label at the start of the table's second line ("x-data = Wavelength  [nm] ",
// ...; "x-data = Pixel" for a column of pixel numbers); empty for XUnit::None.
const char* xLabel(XUnit unit, bool inPixels);

// Writes the whole table: three header lines and a row per stored pixel, CR LF line ends.
// Throws FloatingPointFault before writing anything when the x column cannot be computed.
void writeSpectrumTable(const SpeHeader& header, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out);

// The table of one region, its x column computed beforehand (so that every region's column can
// be checked before any table is written). The footer's laser line replaces the header's, and
// its exposure stands in where the header's is 0. A large table is made in pieces by `threads`
// helper threads while this one writes them; the text is the same with any number (0: none).
void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const std::vector<long double>& xs, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out, unsigned threads = 0);

// The same with the x column's cells made beforehand (and perhaps shared with other tables), and
// the memory it takes kept in `workspace` for the next table of the thread (or, without one, for
// this table alone).
void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer, const XColumnCells& xs,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out, unsigned threads, Workspace& workspace);
void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer, const XColumnCells& xs,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out, unsigned threads);

// The same for the first region of a file with a usable footer (or none: nullptr).
void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out);

}  // namespace quenlix
