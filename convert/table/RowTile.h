#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "spe/SampleBlock.h"
#include "spe/SampleLayout.h"
#include "table/RegisterBlocks.h"

namespace quenlix {

// A file stores run after run (the rows of each frame, frame after frame), a table row takes one
// sample of every run: walked row by row, each sample would be a cache miss of its own. So the
// samples are first copied, for a tile of rows at a time, from each run's cache line into per-row
// runs; a run's line is then fetched once per tile instead of once per row.
//
// A tile holds as much as its budget allows: kRows rows of every run where they fit, else fewer
// rows, down to one row of a chunk of the runs at a time (a file of one pixel per frame may have
// tens of millions of runs). A file of 800,000 runs walked with one row per tile reads its
// samples once for every row of the table, each time a cache line for every two bytes it uses.
template <typename Sample>
class RowTile {
  public:
    static constexpr std::size_t kRows = 64 / sizeof(Sample);  // one cache line of each run
    // A tile of one row gains nothing from a longer chunk: its gather costs the same per run.
    static constexpr std::size_t kOneRowBytes = std::size_t{2} << 20;
    // Samples per 16-byte register where rows are gathered a register at a time; 0 where not.
    static constexpr std::size_t kLanes = registers::kLanes<Sample>;

    // Rows per tile, and runs per gather, for a file of `runs` complete runs of `pixels` samples.
    // (A tile of more rows than a run has would take memory and pages for nothing: a file of one
    // pixel per frame keeps its chunks of one row.)
    struct Shape {
        std::size_t rows;
        std::size_t chunk;
    };
    static Shape shapeFor(std::size_t runs, std::size_t pixels, std::size_t budgetBytes) {
        const std::size_t budget = budgetBytes / sizeof(Sample);
        const std::size_t most = std::min(kRows, std::bit_ceil(std::max<std::size_t>(pixels, 1)));
        const std::size_t fit = runs == 0 ? most : budget / runs;
        const std::size_t rows = std::bit_floor(std::clamp<std::size_t>(fit, 1, most));
        const std::size_t chunkBudget =
            rows == 1 ? std::min(budget, kOneRowBytes / sizeof(Sample)) : budget;
        return {rows, std::min(runs, chunkBudget / rows)};
    }

    // The bytes of a tile's samples for a file of `runs` complete runs, at most the budget.
    static std::size_t bytesFor(std::size_t runs, std::size_t pixels, std::size_t budgetBytes) {
        const Shape shape = shapeFor(runs, pixels, budgetBytes);
        return shape.rows * shape.chunk * sizeof(Sample);
    }

    // Gathers into `storage`, bytesFor(runs, pixels, budgetBytes) bytes (pixels: of the samples'
    // layout) that need no zero-fill: a piece touches only the rows it gathers.
    RowTile(const SampleBlock& samples, std::size_t runs, std::size_t budgetBytes,
            std::uint8_t* storage)
        : data_(samples.data()),
          layout_(samples.layout()),
          rowBytes_(layout_.rowBytes()),
          frameStep_(layout_.frameStride - (layout_.rows - 1) * rowBytes_),
          rows_(shapeFor(runs, layout_.pixels, budgetBytes).rows),
          chunk_(shapeFor(runs, layout_.pixels, budgetBytes).chunk),
          runs_(reinterpret_cast<Sample*>(storage)) {}

    // Rows per tile; runs per gather.
    std::size_t rows() const { return rows_; }
    std::size_t chunk() const { return chunk_; }

    // Copies rows first .. first + count - 1 (count <= rows()) of the runs firstRun ..
    // firstRun + runCount - 1 into the tile's runs from `column` on (column + runCount <= chunk()):
    // parts of the runs gathered one beside the other make the rows of every run.
    void gather(std::size_t first, std::size_t count, std::size_t firstRun, std::size_t runCount,
                std::size_t column) {
        // Runs to prefetch ahead: the hardware does not follow a stride this long across pages.
        constexpr std::size_t kAhead = 24;
        const std::size_t runBytes = count * sizeof(Sample);
        // Between the starts of neighbouring runs: a row within a frame, or a whole frame when
        // frames have one row. Never more than the true distance, so prefetches stay inside.
        const std::size_t aheadStep = layout_.rows == 1 ? layout_.frameStride : rowBytes_;
        // Kept in locals: the copies below could otherwise alias the members, which would then be
        // reloaded for every run.
        const std::uint8_t* const data = data_;
        Sample* const out = runs_ + column;
        const std::size_t chunk = chunk_;
        const std::size_t rowsPerFrame = layout_.rows;
        const std::size_t rowBytes = rowBytes_;
        const std::size_t frameStep = frameStep_;
        std::size_t row = firstRun % rowsPerFrame;
        std::size_t offset = layout_.runOffset(firstRun) + first * sizeof(Sample);
        // (A file without complete runs has no tile storage, nor anything to copy into it.)
        if (count == 1 && runCount != 0 && rowBytes == sizeof(Sample) &&
            frameStep == sizeof(Sample)) {
            // Runs of one sample each, one right after the other, as a kinetic series of a
            // single pixel stores them: the row is the samples as they lie. (Taken a sample at a
            // time, they are a large part of such a table's making;
            // bench/README.md: one-pixel runs.)
            std::memcpy(out, data + offset, runCount * sizeof(Sample));
            return;
        }
        // Where run i's samples start; on to run i + 1: the next row of the frame, or from its
        // last row to the next frame's first.
        const auto nextRun = [&](std::size_t i) {
            const std::size_t at = offset;
            if (i + kAhead < runCount) {
                // A run's piece may straddle two cache lines; both lie inside that run.
                const std::size_t ahead = offset + kAhead * aheadStep;
                __builtin_prefetch(data + ahead);
                __builtin_prefetch(data + ahead + runBytes - 1);
            }
            if (++row == rowsPerFrame) {
                row = 0;
                offset += frameStep;
            } else {
                offset += rowBytes;
            }
            return at;
        };
        std::size_t i = 0;
        // Rows in groups of a register's width, as the pieces of a large table have them: a
        // group of runs is turned around in registers and stored a register per row, instead of
        // one sample at a time.
        if constexpr (kLanes != 0) {
            if (count % kLanes == 0) {
                for (; i + kLanes <= runCount; i += kLanes) {
                    std::size_t at[kLanes];
                    for (std::size_t k = 0; k < kLanes; ++k) {
                        at[k] = nextRun(i + k);
                    }
                    for (std::size_t r = 0; r < count; r += kLanes) {
                        registers::transposeBlock(data + r * sizeof(Sample), at,
                                                  out + r * chunk + i, chunk);
                    }
                }
            }
        }
        for (; i < runCount; ++i) {
            const std::size_t at = nextRun(i);
            for (std::size_t r = 0; r < count; ++r) {
                std::memcpy(out + r * chunk + i, data + at + r * sizeof(Sample), sizeof(Sample));
            }
        }
    }

    // The gathered samples of row `first + r` in run order.
    const Sample* run(std::size_t r) const { return runs_ + r * chunk_; }

  private:
    const std::uint8_t* data_;
    SampleLayout layout_;
    std::size_t rowBytes_;
    std::size_t frameStep_;  // from the start of a frame's last row to the next frame's start
    std::size_t rows_;
    std::size_t chunk_;
    Sample* runs_;
};

}  // namespace quenlix
