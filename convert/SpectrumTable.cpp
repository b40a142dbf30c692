/*
 * Writes one region's table, either from samples held whole or from bands of rows read one after
 * another. Both ways settle the scale and the number of runs first, then pass the heading and the
 * rows through one TextBlock to the sink. The banded way judges the scale from the first run, read
 * ahead, because the heading and the bands must agree on it. Its bands reuse one buffer, so each
 * is written before the next is read.
 */
#include "SpectrumTable.h"

#include <algorithm>
#include <memory>

#include "BandScratch.h"
#include "RowWriter.h"
#include "SampleBands.h"
#include "TextBlock.h"
#include "ThousandsCells.h"

namespace quenlix {

namespace {

// The x cells of rows first .. first + count - 1.
XColumnCells xCellsOf(const XColumnCells& xs, std::size_t first, std::size_t count) {
    // The ends count from the start of the whole text, so the part's start is taken off: with ends
    // 3, 7, 12 and 16, rows 1 and 2 take 9 characters from 3 on and get ends 4 and 9. The count
    // must be at least 1.
    XColumnCells cells;
    const std::size_t begin = first == 0 ? 0 : xs.ends[first - 1];
    const std::size_t end = xs.ends[first + count - 1];
    cells.text = xs.text.substr(begin, end - begin);
    cells.ends.reserve(count);
    for (std::size_t j = first; j < first + count; ++j) {
        cells.ends.push_back(xs.ends[j] - begin);
    }
    return cells;
}

// The first run's samples as far as the input holds them, which decide the scale; nothing when
// the input gives fewer bytes than it holds.
std::optional<SampleBlock> readFirstRun(const ByteSource& input, std::uint64_t start,
                                        const SampleExtent& samples, BufferPool& pool) {
    const SampleLayout& layout = samples.layout();
    // runOffset(0) is the region's offset in its frame; the bytes before it are read along, so
    // that the layout's offsets fit the buffer unchanged.
    const std::size_t bytes = std::min(samples.held(), layout.runOffset(0) + layout.rowBytes());
    ByteBuffer buffer(bytes, &pool);
    if (input.read(start, {buffer.data(), bytes}) != bytes) {
        return std::nullopt;
    }
    buffer.setSize(bytes);
    return SampleBlock(layout, std::move(buffer));
}

}  // namespace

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

std::optional<Failure> writeBandedSpectrumTable(const TableHeading& heading, const XColumnCells& xs,
                                                const ByteSource& input, std::uint64_t start,
                                                const SampleExtent& samples, BandMemory& memory,
                                                OutputSink& out, unsigned threads,
                                                Workspace& workspace) {
    const std::optional<SampleBlock> firstRun =
        readFirstRun(input, start, samples, workspace.buffers);
    if (!firstRun) {
        return Failure::InputNotReadable;
    }
    const bool thousands = needsThousands(*firstRun);
    const std::size_t runs = samples.runsPresent();
    const std::size_t rows = bandRows(samples.layout(), runs, workspace.sampleBudget);
    std::optional<Failure> failure;
    const std::optional<BandScratch> scratch =
        BandScratch::write(input, start, samples, rows, memory, workspace.scratch, failure);
    // A scratch may be absent without a failure, and the bands then come from the input. A failure
    // returns here, before the heading is written.
    if (failure) {
        return failure;
    }
    TextBlock block(out, &workspace.spareBlock);
    writeTableHeading(heading, thousands, runs, block);

    const SampleType type = samples.layout().type;
    // bandRows() gives at least 1, so the loop moves on; 1000 rows in bands of 400 make bands of
    // 400, 400 and 200.
    for (std::size_t first = 0; first < xs.size(); first += rows) {
        const std::size_t count = std::min(rows, xs.size() - first);
        // The band's bytes are filled anew once the block over them from the band before is
        // gone. A scratch that fails to give a band back leaves it to the input.
        const bool fromScratch = scratch && scratch->readBand(first, count, *memory.band);
        if (!fromScratch &&
            !readBand(input, start, samples, first, count, *memory.band, memory.staging)) {
            return Failure::InputNotReadable;
        }
        // The band holds every present run, so run numbers stay those of the file, while its rows
        // count from 0; the x cells are cut to match.
        const SampleBlock band(bandLayout(type, count, runs), memory.band);
        writeTableRows(xCellsOf(xs, first, count), band, runs, thousands, threads, block,
                       workspace);
    }
    block.finish();
    return std::nullopt;
}

}  // namespace quenlix
