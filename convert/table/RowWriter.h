#pragma once

#include <cstddef>

#include "platform/WorkProgress.h"
#include "spe/SampleBlock.h"
#include "table/TableMemory.h"
#include "table/TextBlock.h"
#include "table/XColumnCells.h"

namespace quenlix {

// The rows of a table after its heading: per row the x cell, then a cell per run (`runs` of
// them; an empty cell where the file does not hold the sample), in counts or in thousands. A
// large table is made in pieces by `threads` helper threads while this one writes them; the text
// is the same with any number (0: none). Between the pieces, a stop requested through `stop`
// throws WorkStopped.
void writeTableRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                    bool thousands, unsigned threads, TextBlock& block, TableMemory& memory,
                    const StopRequest* stop = nullptr);

// Part of a row too long for a band: a TAB and a cell (as writeTableRows makes it) of each run of
// `band`, a band of one pixel of some runs as readBand lays it out, an empty cell where the file
// does not hold the sample. `tableCells`, the whole table's, chooses the cells as for its rows.
void writeRowCells(const SampleBlock& band, bool thousands, std::size_t tableCells,
                   TextBlock& block, TableMemory& memory);

// The most bytes a TAB and a cell of a sample of `type` take: its longest text (in counts; in
// thousands a cell is never longer).
std::size_t longestTabbedCell(SampleType type);

}  // namespace quenlix
