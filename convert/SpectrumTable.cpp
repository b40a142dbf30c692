#include "SpectrumTable.h"

#include "RowWriter.h"
#include "TextBlock.h"
#include "ThousandsCells.h"

namespace quenlix {

void writeSpectrumTable(const TableHeading& heading, const XColumnCells& xs,
                        const SampleBlock& samples, OutputSink& out, unsigned threads,
                        Workspace& workspace) {
    const bool thousands = needsThousands(samples);
    const std::size_t runs = samples.runsPresent();
    TextBlock block(out, &workspace.spareBlock);
    writeTableHeading(heading, thousands, runs, block);
    writeTableRows(xs, samples, runs, thousands, threads, block, workspace);
    block.finish();
}

}  // namespace quenlix
