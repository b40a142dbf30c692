#include "table/SpectrumTable.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "spe/BandScratch.h"
#include "spe/SampleBands.h"
#include "table/RowWriter.h"
#include "table/TextBlock.h"
#include "table/ThousandsCells.h"

namespace quenlix {

namespace {

// The x cells of rows first .. first + count - 1.
XColumnCells xCellsOf(const XColumnCells& xs, std::size_t first, std::size_t count) {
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

// The rows when one row of every run exceeds the budget: each row its x cell, then its cells a
// band of runs at a time, then its line end. Each row reads the file through once, so a file of
// as many rows as pixels is read that many times; it is held to the budget all the same.
bool writeRowsInParts(const XColumnCells& xs, const ByteSource& input, std::uint64_t start,
                      const SampleExtent& samples, std::size_t bandRunCount, bool thousands,
                      BandMemory& bands, TextBlock& block, TableMemory& memory,
                      WorkProgress& progress) {
    const std::size_t runs = samples.runsPresent();
    const SampleType type = samples.layout().type;
    const std::size_t tableCells = boundedProduct(runs, xs.size());
    for (std::size_t j = 0; j < xs.size(); ++j) {
        block.append(xs.cell(j));
        for (std::size_t r0 = 0; r0 < runs; r0 += bandRunCount) {
            stopIfRequested(progress.stop());
            const RunRange range{r0, std::min(runs, r0 + bandRunCount)};
            if (!readBand(input, start, samples, j, 1, *bands.band, bands.staging, range)) {
                return false;
            }
            const SampleBlock band(bandLayout(type, 1, range.end - range.first), bands.band);
            writeRowCells(band, thousands, tableCells, block, memory);
        }
        block.append("\r\n");
        progress.advance(bandSampleBytes(samples, 1));
    }
    return true;
}

}  // namespace

void writeSpectrumTable(const TableHeading& heading, const XColumnCells& xs,
                        const SampleBlock& samples, OutputSink& out, unsigned threads,
                        TableMemory& memory, const StopRequest* stop) {
    const bool thousands = inThousands(heading.scale, samples);
    const std::size_t runs = samples.runsPresent();
    TextBlock block(out, &memory.spareBlock);
    writeTableHeading(heading, thousands, runs, samples.layout().rows, block);
    writeTableRows(xs, samples, runs, thousands, threads, block, memory, stop);
    block.finish();
}

std::optional<Failure> writeBandedSpectrumTable(const TableHeading& heading, const XColumnCells& xs,
                                                const ByteSource& input, std::uint64_t start,
                                                const SampleExtent& samples, BandMemory& bands,
                                                const ScratchedBands& scratched, OutputSink& out,
                                                unsigned threads, std::size_t sampleBudget,
                                                TableMemory& memory, WorkProgress* progress) {
    WorkProgress untold;
    WorkProgress& counted = progress != nullptr ? *progress : untold;
    const std::optional<SampleBlock> firstRun = readFirstRun(input, start, samples, memory.buffers);
    if (!firstRun) {
        return Failure::InputNotReadable;
    }
    const bool thousands = inThousands(heading.scale, *firstRun);
    const std::size_t runs = samples.runsPresent();
    TextBlock block(out, &memory.spareBlock);
    writeTableHeading(heading, thousands, runs, samples.layout().rows, block);
    const std::size_t rows = tableBandRows(samples, sampleBudget);
    if (rows == 0) {
        const std::size_t runsAtOnce = bandRuns(samples.layout(), runs, sampleBudget);
        if (!writeRowsInParts(xs, input, start, samples, runsAtOnce, thousands, bands, block,
                              memory, counted)) {
            return Failure::InputNotReadable;
        }
        block.finish();
        return std::nullopt;
    }
    const SampleType type = samples.layout().type;
    const bool inScratch =
        scratched.scratch != nullptr && scratched.scratch->holds(scratched.region);
    for (std::size_t first = 0; first < xs.size(); first += rows) {
        const std::size_t count = std::min(rows, xs.size() - first);
        // The band's bytes are filled anew once the block over them from the band before is
        // gone. A scratch that fails to give a band back leaves it to the input.
        const bool fromScratch =
            inScratch && scratched.scratch->readBand(scratched.region, first, count, *bands.band);
        if (!fromScratch &&
            !readBand(input, start, samples, first, count, *bands.band, bands.staging)) {
            return Failure::InputNotReadable;
        }
        const SampleBlock band(bandLayout(type, count, runs), bands.band);
        writeTableRows(xCellsOf(xs, first, count), band, runs, thousands, threads, block, memory,
                       counted.stop());
        counted.advance(bandSampleBytes(samples, count));
    }
    block.finish();
    return std::nullopt;
}

std::optional<SampleBlock> readFirstRun(const ByteSource& input, std::uint64_t start,
                                        const SampleExtent& samples, BufferPool& pool) {
    const SampleLayout& layout = samples.layout();
    const std::size_t bytes = std::min(samples.held(), layout.runOffset(0) + layout.rowBytes());
    ByteBuffer buffer(bytes, &pool);
    if (input.read(start, {buffer.data(), bytes}) != bytes) {
        return std::nullopt;
    }
    buffer.setSize(bytes);
    return SampleBlock(layout, std::move(buffer));
}

std::uint64_t largestTableBytes(const XColumnCells& xs, const SampleExtent& samples) {
    // The heading: two lines of names and units, and a heading of at most 20 characters a run.
    constexpr std::uint64_t kHeadingLines = 4096;
    constexpr std::uint64_t kRunHeading = 20;
    const std::uint64_t runs = samples.runsPresent();
    const std::uint64_t cells = boundedProduct(runs, xs.size());
    const std::uint64_t perCell = longestTabbedCell(samples.layout().type);
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (perCell != 0 && cells > most / perCell / 2) {
        return most;
    }
    return kHeadingLines + runs * kRunHeading + xs.text.size() + 2 * xs.size() + cells * perCell;
}

}  // namespace quenlix
