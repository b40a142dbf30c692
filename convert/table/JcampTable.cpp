#include "table/JcampTable.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "spe/SampleBands.h"
#include "table/FixedFormat.h"
#include "table/RowWriter.h"
#include "table/SpectrumTable.h"
#include "table/TextBlock.h"
#include "table/ThousandsCells.h"

namespace quenlix {

namespace {

constexpr const char* kLineEnd = "\r\n";

const char* xUnits(const JcampFacts& facts) {
    if (facts.xInPixels) {
        return "PIXELS";
    }
    switch (facts.unit) {
        case XUnit::Wavenumber:
        case XUnit::RamanShift:
            return "1/CM";
        case XUnit::Wavelength:
        case XUnit::None:
            break;
    }
    return "NANOMETERS";
}

const char* dataType(const JcampFacts& facts) {
    return facts.unit == XUnit::RamanShift && !facts.xInPixels ? "RAMAN SPECTRUM"
                                                               : "UV/VIS SPECTRUM";
}

void appendLabel(TextBlock& block, std::string_view label, std::string_view value) {
    block.append("##");
    block.append(label);
    block.append("=");
    block.append(value);
    block.append(kLineEnd);
}

// The labels every block starts with: title, version, what it holds, where from and when.
void appendBlockStart(TextBlock& block, const std::string& title, const char* type,
                      const TableHeading& heading, const JcampFacts& facts) {
    appendLabel(block, "TITLE", title);
    appendLabel(block, "JCAMP-DX", "5.01");
    appendLabel(block, "DATA TYPE", type);
    appendLabel(block, "ORIGIN", heading.fileName);
    appendLabel(block, "OWNER", "");
    if (!facts.longDate.empty()) {
        appendLabel(block, "LONGDATE", facts.longDate);
        appendLabel(block, "DATE", std::string_view(facts.longDate).substr(2, 8));
        if (facts.longDate.size() > 11) {
            appendLabel(block, "TIME", std::string_view(facts.longDate).substr(11));
        }
    }
}

// The y cells of one block: the text table's TAB and cell per sample, split at the TABs.
std::vector<std::string_view> cellsOf(std::string_view tabbed) {
    std::vector<std::string_view> cells;
    while (!tabbed.empty()) {
        tabbed.remove_prefix(1);  // the TAB before each cell
        const std::size_t end = std::min(tabbed.find('\t'), tabbed.size());
        cells.push_back(tabbed.substr(0, end));
        tabbed.remove_prefix(end);
    }
    return cells;
}

// Block `run` (counted from 0): its labels and a pair per x cell that has a sample.
void appendBlock(TextBlock& block, std::size_t run, bool inCompound,
                 const std::vector<std::string_view>& ys, const XColumnCells& xs, bool thousands,
                 const TableHeading& heading, const JcampFacts& facts) {
    const std::string column = "int" + std::to_string(run + 1);
    appendBlockStart(block, heading.fileName + " " + column, dataType(facts), heading, facts);
    if (inCompound) {
        appendLabel(block, "BLOCK_ID", std::to_string(run + 1));
    }
    appendLabel(block, "DATA CLASS", "XYPOINTS");
    appendLabel(block, "$COLUMN", column);
    appendLabel(block, "$EXPOSURE TIME (S)", formatFixed(heading.exposureSeconds, 2, 1));
    if (facts.laserLine) {
        appendLabel(block, "$LASER WAVELENGTH (NM)", formatFixed(*facts.laserLine, 5, 3));
    }
    appendLabel(block, "XUNITS", xUnits(facts));
    appendLabel(block, "YUNITS", thousands ? "KCOUNTS" : "COUNTS");
    appendLabel(block, "XFACTOR", "1");
    appendLabel(block, "YFACTOR", "1");
    const std::size_t points = std::min(ys.size(), xs.size());
    if (points > 0) {
        appendLabel(block, "FIRSTX", xs.cell(0));
        appendLabel(block, "LASTX", xs.cell(points - 1));
        appendLabel(block, "FIRSTY", ys[0]);
    }
    appendLabel(block, "NPOINTS", std::to_string(points));
    appendLabel(block, "XYPOINTS", "(XY..XY)");
    for (std::size_t j = 0; j < points; ++j) {
        block.append(xs.cell(j));
        block.append(", ");
        block.append(ys[j]);
        block.append(kLineEnd);
    }
    appendLabel(block, "END", "");
}

// The pixels of run r that the samples hold: all, or those before the end of what was read.
template <typename Held>
std::size_t heldPixels(const Held& samples, std::size_t run, std::size_t pixels) {
    if (pixels == 0 || samples.has(run, pixels - 1)) {
        return pixels;
    }
    std::size_t held = 0;
    while (held < pixels && samples.has(run, held)) {
        ++held;
    }
    return held;
}

// Writes every block, taking each run's samples from `readRun(r)`: a band of `pixels`
// runs of one pixel each (as readBand lays it out), so that the table's own cell writers make
// them, or nothing when the input fails.
template <typename ReadRun>
std::optional<Failure> writeBlocks(const TableHeading& heading, const JcampFacts& facts,
                                   const XColumnCells& xs, std::size_t runs, bool thousands,
                                   ReadRun readRun, OutputSink& out, TableMemory& memory) {
    TextBlock block(out, &memory.spareBlock);
    const bool compound = runs != 1;
    if (compound) {
        appendBlockStart(block, heading.fileName, "LINK", heading, facts);
        appendLabel(block, "BLOCKS", std::to_string(runs));
    }
    const std::size_t tableCells = boundedProduct(runs, xs.size());
    TextBlock cells;
    for (std::size_t run = 0; run < runs; ++run) {
        const std::optional<SampleBlock> samples = readRun(run);
        if (!samples) {
            return Failure::InputNotReadable;
        }
        cells.clear();
        if (samples->layout().frames > 0) {
            writeRowCells(*samples, thousands, tableCells, cells, memory);
        }
        appendBlock(block, run, compound, cellsOf(cells.text()), xs, thousands, heading, facts);
    }
    if (compound) {
        appendLabel(block, "END", "");
    }
    block.finish();
    return std::nullopt;
}

// A run's `held` samples, copied or read into `bytes`, as a band of one pixel of `held` runs: so
// that writeRowCells makes a cell of each, as it does for a band of the text table.
SampleBlock runBand(SampleType type, std::size_t held, ByteBuffer bytes) {
    return SampleBlock(bandLayout(type, 1, held), std::move(bytes));
}

}  // namespace

void writeJcampTable(const TableHeading& heading, const JcampFacts& facts, const XColumnCells& xs,
                     const SampleBlock& samples, OutputSink& out, TableMemory& memory) {
    const SampleLayout& layout = samples.layout();
    const std::size_t width = sampleWidth(layout.type);
    const auto readRun = [&](std::size_t run) -> std::optional<SampleBlock> {
        const std::size_t held = heldPixels(samples, run, layout.pixels);
        ByteBuffer bytes(held * width, &memory.buffers);
        if (held > 0) {
            std::memcpy(bytes.data(), samples.data() + layout.runOffset(run), held * width);
        }
        bytes.setSize(held * width);
        return runBand(layout.type, held, std::move(bytes));
    };
    writeBlocks(heading, facts, xs, samples.runsPresent(), inThousands(heading.scale, samples),
                readRun, out, memory);
}

std::optional<Failure> writeBandedJcampTable(const TableHeading& heading, const JcampFacts& facts,
                                             const XColumnCells& xs, const ByteSource& input,
                                             std::uint64_t start, const SampleExtent& samples,
                                             OutputSink& out, TableMemory& memory,
                                             const StopRequest* stop) {
    const std::optional<SampleBlock> firstRun = readFirstRun(input, start, samples, memory.buffers);
    if (!firstRun) {
        return Failure::InputNotReadable;
    }
    const SampleLayout& layout = samples.layout();
    const std::size_t width = sampleWidth(layout.type);
    const auto readRun = [&](std::size_t run) -> std::optional<SampleBlock> {
        stopIfRequested(stop);
        const std::size_t held = heldPixels(samples, run, layout.pixels);
        ByteBuffer bytes(held * width, &memory.buffers);
        if (input.read(start + layout.runOffset(run), {bytes.data(), held * width}) !=
            held * width) {
            return std::nullopt;
        }
        bytes.setSize(held * width);
        return runBand(layout.type, held, std::move(bytes));
    };
    return writeBlocks(heading, facts, xs, samples.runsPresent(),
                       inThousands(heading.scale, *firstRun), readRun, out, memory);
}

}  // namespace quenlix
