#pragma once

#include <cstddef>

#include "SampleBlock.h"
#include "TextBlock.h"
#include "Workspace.h"
#include "XColumnCells.h"

namespace quenlix {

// The rows of a table after its heading: per row the x cell, then a cell per run (`runs` of
// them; an empty cell where the file does not hold the sample), in counts or in thousands. A
// large table is made in pieces by `threads` helper threads while this one writes them; the text
// is the same with any number (0: none).
void writeTableRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                    bool thousands, unsigned threads, TextBlock& block, Workspace& workspace);

}  // namespace quenlix
