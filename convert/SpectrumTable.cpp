#include "SpectrumTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "CellFormat.h"
#include "FixedFormat.h"
#include "LittleEndian.h"

namespace quenlix {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr double kIntensityThreshold = 1100.0;
constexpr std::size_t kFlushSize = std::size_t{1} << 18;

const char* xLabel(XUnit unit) {
    switch (unit) {
        case XUnit::Wavelength:
            return "x-data = Wavelength  [nm] ";
        case XUnit::Wavenumber:
            return "x-data = Wavenumber [/cm] ";
        case XUnit::RamanShift:
            return "x-data = Raman shift[/cm] ";
        case XUnit::None:
            break;
    }
    return "";
}

// Only finite samples of the first run (row 0 of frame 0) above 1100 switch the table to
// thousands of counts.
bool needsThousands(const SampleBlock& samples) {
    const std::size_t pixels = samples.layout().pixels;
    for (std::size_t j = 0; j < pixels && samples.has(0, j); ++j) {
        const double value = samples.valueAt(0, j);
        if (std::isfinite(value) && value > kIntensityThreshold) {
            return true;
        }
    }
    return false;
}

// Newer files leave the header's exposure at 0 and keep it, in milliseconds, in the footer.
long double exposureSeconds(const SpeHeader& header, const SpeFooter* footer) {
    if (header.exp_sec == 0.0f && footer != nullptr && footer->exposureMilliseconds) {
        return *footer->exposureMilliseconds / 1000.0L;
    }
    return header.exp_sec;
}

// The table's text collects in one block that goes to the sink whenever it is full. Writers take
// the cursor, write a cell of at most kMaxCellText characters behind it and hand it back through
// makeRoom(): one comparison per cell instead of a string checking its capacity per character.
class TextBlock {
  public:
    explicit TextBlock(OutputSink& sink)
        : sink_(sink), storage_(new char[kFlushSize + kSlack]), cursor_(storage_.get()) {}

    char* cursor() const { return cursor_; }
    void setCursor(char* cursor) { cursor_ = cursor; }

    // Where the block counts as full. Past it there is room for one more cell, a TAB and a line
    // end, so a writer checks once after each cell.
    char* fullAt() const { return storage_.get() + kFlushSize; }
    char* makeRoom(char* cursor) { return cursor < fullAt() ? cursor : flush(cursor); }

    // Hands the text up to `cursor` to the sink; returns the start of the emptied block.
    char* flush(char* cursor) {
        sink_.write(storage_.get(), static_cast<std::size_t>(cursor - storage_.get()));
        return storage_.get();
    }

    void append(std::string_view text) {
        while (!text.empty()) {
            const std::size_t room = storage_.get() + kFlushSize - cursor_;
            const std::size_t part = std::min(room, text.size());
            cursor_ = std::copy_n(text.data(), part, cursor_);
            text.remove_prefix(part);
            cursor_ = makeRoom(cursor_);
        }
    }

    void finish() { cursor_ = flush(cursor_); }

  private:
    // A cell, its TAB and a line end.
    static constexpr std::size_t kSlack = kMaxCellText + 8;

    OutputSink& sink_;
    std::unique_ptr<char[]> storage_;
    char* cursor_;
};

// A file stores run after run (the rows of each frame, frame after frame), a table row takes one
// sample of every run: walked row by row, each sample would be a cache miss of its own. So the
// samples are first copied, for a tile of rows at a time, from each run's cache line into per-row
// runs; a run's line is then fetched once per tile instead of once per row.
//
// The tile holds at most 2 MiB, however many runs a file has: with more runs than fit at kRows
// rows, it takes fewer rows, down to one row of a chunk of the runs at a time. (A file of one
// pixel per frame may have tens of millions of runs.)
template <typename Sample>
class RowTile {
  public:
    static constexpr std::size_t kRows = 64 / sizeof(Sample);  // one cache line of each run
    static constexpr std::size_t kMaxSamples = (std::size_t{2} << 20) / sizeof(Sample);

    RowTile(const SampleBlock& samples, std::size_t runs)
        : data_(samples.data()),
          layout_(samples.layout()),
          rowBytes_(layout_.rowBytes()),
          frameStep_(layout_.frameStride - (layout_.rows - 1) * rowBytes_),
          rows_(tileRows(runs)),
          chunk_(std::min(runs, kMaxSamples / rows_)),
          runs_(rows_ * chunk_) {}

    // Rows per tile; runs per gather.
    std::size_t rows() const { return rows_; }
    std::size_t chunk() const { return chunk_; }

    // Copies rows first .. first + count - 1 (count <= rows()) of the runs firstRun ..
    // firstRun + runCount - 1 (runCount <= chunk()).
    void gather(std::size_t first, std::size_t count, std::size_t firstRun, std::size_t runCount) {
        // Runs to prefetch ahead: the hardware does not follow a stride this long across pages.
        constexpr std::size_t kAhead = 24;
        const std::size_t runBytes = count * sizeof(Sample);
        // Between the starts of neighbouring runs: a row within a frame, or a whole frame when
        // frames have one row. Never more than the true distance, so prefetches stay inside.
        const std::size_t aheadStep = layout_.rows == 1 ? layout_.frameStride : rowBytes_;
        // Kept in locals: the copies below could otherwise alias the members, which would then be
        // reloaded for every run.
        const std::uint8_t* const data = data_;
        Sample* const out = runs_.data();
        const std::size_t chunk = chunk_;
        const std::size_t rowsPerFrame = layout_.rows;
        const std::size_t rowBytes = rowBytes_;
        const std::size_t frameStep = frameStep_;
        std::size_t row = firstRun % rowsPerFrame;
        std::size_t offset = layout_.runOffset(firstRun) + first * sizeof(Sample);
        for (std::size_t i = 0; i < runCount; ++i) {
            if (i + kAhead < runCount) {
                // A run's piece may straddle two cache lines; both lie inside that run.
                const std::size_t ahead = offset + kAhead * aheadStep;
                __builtin_prefetch(data + ahead);
                __builtin_prefetch(data + ahead + runBytes - 1);
            }
            for (std::size_t r = 0; r < count; ++r) {
                std::memcpy(out + r * chunk + i, data + offset + r * sizeof(Sample),
                            sizeof(Sample));
            }
            // On to the next row of the frame, or from its last row to the next frame's first.
            if (++row == rowsPerFrame) {
                row = 0;
                offset += frameStep;
            } else {
                offset += rowBytes;
            }
        }
    }

    // The gathered samples of row `first + r` in run order.
    const Sample* run(std::size_t r) const { return runs_.data() + r * chunk_; }

  private:
    static std::size_t tileRows(std::size_t runs) {
        const std::size_t fit = runs == 0 ? kRows : kMaxSamples / runs;
        return std::bit_floor(std::clamp<std::size_t>(fit, 1, kRows));
    }

    const std::uint8_t* data_;
    SampleLayout layout_;
    std::size_t rowBytes_;
    std::size_t frameStep_;  // from the start of a frame's last row to the next frame's start
    std::size_t rows_;
    std::size_t chunk_;
    std::vector<Sample> runs_;
};

// The cells of one row from a run of samples. A function of its own, so that the few values of
// this innermost loop stay in registers rather than competing with the rest of the row loop.
template <typename Sample, typename WriteTabbedCell>
[[gnu::noinline]] char* writeTabbedRun(char* p, const Sample* run, std::size_t count,
                                       WriteTabbedCell writeTabbedCell, TextBlock& block) {
    char* const full = block.fullAt();
    for (const Sample* end = run + count; run != end; ++run) {
        p = writeTabbedCell(p, *run);
        if (p >= full) [[unlikely]] {
            p = block.flush(p);
        }
    }
    return p;
}

// The complete runs of row `j` from the tile, gathering them a chunk at a time: for a file with
// more runs than the tile holds at once.
template <typename Sample, typename WriteTabbedCell>
char* writeChunkedRuns(char* p, RowTile<Sample>& tile, std::size_t j, std::size_t runs,
                       WriteTabbedCell writeTabbedCell, TextBlock& block) {
    for (std::size_t first = 0; first < runs; first += tile.chunk()) {
        const std::size_t count = std::min(tile.chunk(), runs - first);
        tile.gather(j, 1, first, count);
        p = writeTabbedRun(p, tile.run(0), count, writeTabbedCell, block);
    }
    return p;
}

// Writes the rows: the x value, then per run the TAB and cell that `writeTabbedCell` makes of
// the sample. A run that the file holds in part gets an empty cell for each missing sample.
template <typename Sample, typename WriteTabbedCell>
void writeRows(const std::vector<long double>& xs, const SampleBlock& samples, std::size_t runs,
               WriteTabbedCell writeTabbedCell, TextBlock& block) {
    const std::size_t complete = std::min(runs, samples.completeRuns());
    // Rows past the layout's pixels (an x column longer than a row) have no samples to tile.
    const std::size_t tiled = std::min(xs.size(), samples.layout().pixels);
    RowTile<Sample> tile(samples, complete);
    const bool wholeTile = tile.chunk() == complete;
    // Kept in a local: every character stored through p could otherwise alias the block's
    // members, which would then be reloaded after each cell.
    char* const full = block.fullAt();
    const auto makeRoom = [full, &block](char* p) { return p < full ? p : block.flush(p); };
    char* p = block.cursor();
    for (std::size_t first = 0; first < xs.size(); first += tile.rows()) {
        const std::size_t rows = std::min(tile.rows(), xs.size() - first);
        const std::size_t rowsTiled = first < tiled ? std::min(rows, tiled - first) : 0;
        if (wholeTile) {
            tile.gather(first, rowsTiled, 0, complete);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t j = first + r;
            p = makeRoom(writeFixedCell(p, xs[j]));
            const std::size_t fromTile = r < rowsTiled ? complete : 0;
            if (wholeTile) {
                p = writeTabbedRun(p, tile.run(r), fromTile, writeTabbedCell, block);
            } else if (fromTile != 0) {
                p = writeChunkedRuns(p, tile, j, complete, writeTabbedCell, block);
            }
            for (std::size_t run = fromTile; run < runs; ++run) {
                if (samples.has(run, j)) {
                    const std::size_t offset = samples.layout().runOffset(run) + j * sizeof(Sample);
                    p = writeTabbedCell(p, load<Sample>(samples.data() + offset));
                } else {
                    *p++ = '\t';
                }
                p = makeRoom(p);
            }
            *p++ = '\r';
            *p++ = '\n';
            p = makeRoom(p);
        }
    }
    block.setCursor(p);
}

template <typename Sample>
void writeIntegerRows(const std::vector<long double>& xs, const SampleBlock& samples,
                      std::size_t runs, bool thousands, TextBlock& block) {
    if (thousands) {
        writeRows<Sample>(
            xs, samples, runs,
            [](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, true); }, block);
    } else {
        writeRows<Sample>(
            xs, samples, runs,
            [](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, false); }, block);
    }
}

void writeFloatRows(const std::vector<long double>& xs, const SampleBlock& samples,
                    std::size_t runs, bool thousands, TextBlock& block) {
    if (thousands) {
        writeRows<float>(
            xs, samples, runs,
            [](char* p, float s) {
                *p++ = '\t';
                return writeFloatThousandthsCell(p, s);
            },
            block);
    } else {
        writeRows<float>(
            xs, samples, runs,
            [](char* p, float s) {
                *p++ = '\t';
                return writeFloatCell(p, s);
            },
            block);
    }
}

void writeAllRows(const std::vector<long double>& xs, const SampleBlock& samples, std::size_t runs,
                  bool thousands, TextBlock& block) {
    switch (samples.layout().type) {
        case SampleType::Float32:
            return writeFloatRows(xs, samples, runs, thousands, block);
        case SampleType::Int32:
            return writeIntegerRows<std::int32_t>(xs, samples, runs, thousands, block);
        case SampleType::UInt32:
            return writeIntegerRows<std::uint32_t>(xs, samples, runs, thousands, block);
        case SampleType::Int16:
            return writeIntegerRows<std::int16_t>(xs, samples, runs, thousands, block);
        case SampleType::UInt16:
            return writeIntegerRows<std::uint16_t>(xs, samples, runs, thousands, block);
    }
}

}  // namespace

void writeSpectrumTable(const SpeHeader& header, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out) {
    writeSpectrumTable(header, nullptr, samples, names, unit, out);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out) {
    writeSpectrumTable(header, footer, xColumn(header, footer, 0, unit), samples, names, unit, out);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const std::vector<long double>& xs, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out) {
    const bool thousands = needsThousands(samples);
    const std::size_t runs = samples.runsPresent();
    const std::string fileName = names.baseName + names.extension;

    TextBlock block(out);
    block.append(fileName + " Calib from " + fileName + " History Cosm" + kLineEnd);
    block.append(xLabel(unit));
    block.append(thousands ? "y-data = Intensity[kcounts / " : "y-data = Intensity[counts / ");
    block.append(formatFixed(exposureSeconds(header, footer), 2, 1));
    block.append("s]");
    block.append(kLineEnd);
    block.append("cm");
    for (std::size_t k = 1; k <= runs; ++k) {
        block.append("\tint" + std::to_string(k));
    }
    block.append(kLineEnd);
    writeAllRows(xs, samples, runs, thousands, block);
    block.finish();
}

}  // namespace quenlix
