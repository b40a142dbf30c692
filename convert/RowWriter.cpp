#include "RowWriter.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "ByteBuffer.h"
#include "CellFormat.h"
#include "LittleEndian.h"
#include "PieceWriter.h"
#include "RowCells.h"
#include "RowTile.h"
#include "ThousandsCells.h"

namespace quenlix {

namespace {

// Cells per piece of a table made by several threads: about 1 MiB of text. Each hand-over wakes
// a thread, which costs tens of microseconds on a virtual machine: with pieces of 32 Ki cells
// the 1340 x 10000 table took twice the processor time it takes on one thread; with 128 Ki cells
// the thread wake-ups are about 3% of its profile.
constexpr std::size_t kPieceCells = std::size_t{1} << 17;

// The rows of a table: the x value, then per run the TAB and cell that `writeTabbedCell` makes
// of the sample; a run that the file holds in part gets an empty cell for each missing sample.
// Rows are written in ranges (tiles of rows at a time) or, when the runs are too many for a
// tile of one row, in parts of a row: either is a piece that one thread can make on its own.
template <typename Sample, typename WriteTabbedCell>
class RowWriter {
  public:
    RowWriter(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
              WriteTabbedCell writeTabbedCell)
        : xs_(xs),
          samples_(samples),
          runs_(runs),
          complete_(std::min(runs, samples.completeRuns())),
          // Rows past the layout's pixels (an x column longer than a row) have no samples.
          tiled_(std::min(xs.size(), samples.layout().pixels)),
          writeTabbedCell_(writeTabbedCell),
          tileShape_(RowTile<Sample>::shapeFor(complete_)) {}

    std::size_t tileBytes() const { return RowTile<Sample>::bytesFor(complete_); }
    RowTile<Sample> makeTile(std::uint8_t* storage) const {
        return RowTile<Sample>(samples_, complete_, storage);
    }

    // Every row, one after the other.
    void writeAll(RowTile<Sample>& tile, TextBlock& block) const {
        if (wholeTile()) {
            writeRows(0, xs_.size(), tile, block);
            return;
        }
        for (std::size_t j = 0; j < xs_.size(); ++j) {
            writeRowPart(j, 0, complete_, tile, block);
        }
    }

    // Pieces of about kPieceCells cells that together make every row, in order: ranges of rows,
    // or parts of a row when a row alone has more cells.
    std::size_t pieceCount() const {
        return rowParts() ? xs_.size() * partsPerRow() : ceilDiv(xs_.size(), rowsPerPiece());
    }

    void writePiece(std::size_t piece, RowTile<Sample>& tile, TextBlock& block) const {
        if (!rowParts()) {
            const std::size_t first = piece * rowsPerPiece();
            writeRows(first, std::min(xs_.size(), first + rowsPerPiece()), tile, block);
            return;
        }
        const std::size_t firstRun = piece % partsPerRow() * kPieceCells;
        writeRowPart(piece / partsPerRow(), firstRun, std::min(complete_, firstRun + kPieceCells),
                     tile, block);
    }

  private:
    static std::size_t ceilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

    // The complete runs fit one tile: rows are gathered a tile at a time, across every run.
    bool wholeTile() const { return tileShape_.chunk == complete_; }

    bool rowParts() const { return complete_ > kPieceCells; }
    std::size_t partsPerRow() const { return ceilDiv(complete_, kPieceCells); }

    // Whole tiles of rows or, when a tile holds more, fewer rows: if possible a whole number of
    // the gather's register groups, even a third more than the cells call for, since the gather
    // turns those around in registers and takes the others a sample at a time.
    std::size_t rowsPerPiece() const {
        const std::size_t rows =
            std::max<std::size_t>(1, kPieceCells / std::max<std::size_t>(runs_, 1));
        if (rows >= tileShape_.rows) {
            return rows / tileShape_.rows * tileShape_.rows;
        }
        constexpr std::size_t lanes = RowTile<Sample>::kLanes;
        if (lanes == 0 || tileShape_.rows % lanes != 0) {
            return rows;
        }
        const std::size_t fewer = rows / lanes * lanes;
        const std::size_t more = fewer + lanes;
        return more * 3 <= rows * 4 ? more : fewer != 0 ? fewer : rows;
    }

    // Rows first .. last - 1, gathered a tile (or fewer rows) at a time.
    void writeRows(std::size_t first, std::size_t last, RowTile<Sample>& tile,
                   TextBlock& block) const {
        BlockRoom makeRoom(block);
        char* p = block.cursor();
        for (std::size_t tileFirst = first; tileFirst < last; tileFirst += tile.rows()) {
            const std::size_t rows = std::min(tile.rows(), last - tileFirst);
            const std::size_t rowsTiled =
                tileFirst < tiled_ ? std::min(rows, tiled_ - tileFirst) : 0;
            tile.gather(tileFirst, rowsTiled, 0, complete_);
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t j = tileFirst + r;
                p = makeRoom(copyCell(p, xs_.cell(j)));
                const std::size_t fromTile = r < rowsTiled ? complete_ : 0;
                p = writeTabbedRun(p, tile.run(r), fromTile, writeTabbedCell_, block);
                makeRoom.refresh();
                p = writeLooseRuns(p, j, fromTile, makeRoom);
                *p++ = '\r';
                *p++ = '\n';
                p = makeRoom(p);
            }
        }
        block.setCursor(p);
    }

    // The complete runs firstRun .. lastRun - 1 of row j, gathered a chunk at a time; the part
    // that begins the row starts with its x value, the part that ends it adds the runs held in
    // part and the line end.
    void writeRowPart(std::size_t j, std::size_t firstRun, std::size_t lastRun,
                      RowTile<Sample>& tile, TextBlock& block) const {
        BlockRoom makeRoom(block);
        char* p = block.cursor();
        if (firstRun == 0) {
            p = makeRoom(copyCell(p, xs_.cell(j)));
        }
        const bool fromTile = j < tiled_;
        for (std::size_t first = firstRun; fromTile && first < lastRun; first += tile.chunk()) {
            const std::size_t count = std::min(tile.chunk(), lastRun - first);
            tile.gather(j, 1, first, count);
            p = writeTabbedRun(p, tile.run(0), count, writeTabbedCell_, block);
            makeRoom.refresh();
        }
        if (lastRun == complete_) {
            p = writeLooseRuns(p, j, fromTile ? complete_ : 0, makeRoom);
            *p++ = '\r';
            *p++ = '\n';
            p = makeRoom(p);
        }
        block.setCursor(p);
    }

    // The cells of row j of runs `from` .. runs - 1, sample by sample: a cell where the file
    // holds the sample, an empty one where it does not.
    char* writeLooseRuns(char* p, std::size_t j, std::size_t from, BlockRoom& makeRoom) const {
        for (std::size_t run = from; run < runs_; ++run) {
            if (samples_.has(run, j)) {
                const std::size_t offset = samples_.layout().runOffset(run) + j * sizeof(Sample);
                p = writeTabbedCell_(p, load<Sample>(samples_.data() + offset));
            } else {
                *p++ = '\t';
            }
            p = makeRoom(p);
        }
        return p;
    }

    const XColumnCells& xs_;
    const SampleBlock& samples_;
    std::size_t runs_;
    std::size_t complete_;
    std::size_t tiled_;
    WriteTabbedCell writeTabbedCell_;
    typename RowTile<Sample>::Shape tileShape_;
};

// The rows through `threads` helper threads, or on this thread alone (0, or a table too small
// to share out).
template <typename Sample, typename WriteTabbedCell>
void writeRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
               WriteTabbedCell writeTabbedCell, unsigned threads, TextBlock& block,
               Workspace& workspace) {
    const RowWriter<Sample, WriteTabbedCell> writer(xs, samples, runs, writeTabbedCell);
    const std::size_t pieces = writer.pieceCount();
    // The tiles of all threads in one buffer, on huge pages when large: fresh 4 KiB pages cost
    // a page fault each, and a 1340 x 10000 table's tile alone has 160 of them.
    const std::size_t tileBytes = (writer.tileBytes() + 63) / 64 * 64;
    if (threads == 0 || pieces < 2) {
        ByteBuffer storage(tileBytes, &workspace.buffers);
        RowTile<Sample> tile = writer.makeTile(storage.data());
        writer.writeAll(tile, block);
        return;
    }
    // What the block holds (the heading) goes first; the pieces follow, straight to the sink.
    block.finish();
    ByteBuffer storage((threads + 1) * tileBytes, &workspace.buffers);
    std::vector<std::optional<RowTile<Sample>>> tiles(threads + 1);  // the calling thread's last
    writePieces(
        pieces, threads,
        [&](std::size_t piece, unsigned helper, TextBlock& pieceBlock) {
            if (!tiles[helper]) {
                tiles[helper].emplace(writer.makeTile(storage.data() + helper * tileBytes));
            }
            writer.writePiece(piece, *tiles[helper], pieceBlock);
        },
        *block.sink(), workspace);
}

template <typename Sample>
ThousandsCells<Sample> thousandsCells(Workspace& workspace) {
    if constexpr (ThousandsCells<Sample>::kLengthInText) {
        return unsignedThousandsCells();
    } else {
        return workspace.signedThousands.cells();
    }
}

template <typename Sample>
void writeIntegerRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                      bool thousands, unsigned threads, TextBlock& block, Workspace& workspace) {
    if constexpr (sizeof(Sample) == 2) {
        // The unsigned table costs nothing to have.
        if (thousands && (std::is_unsigned_v<Sample> ||
                          runs * xs.size() >= ThousandsCells<Sample>::kWorthFrom)) {
            writeRows<Sample>(xs, samples, runs, thousandsCells<Sample>(workspace), threads, block,
                              workspace);
            return;
        }
    }
    if (thousands) {
        writeRows<Sample>(
            xs, samples, runs,
            [](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, true); }, threads,
            block, workspace);
    } else {
        writeRows<Sample>(
            xs, samples, runs,
            [](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, false); }, threads,
            block, workspace);
    }
}

void writeFloatRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                    bool thousands, unsigned threads, TextBlock& block, Workspace& workspace) {
    if (thousands) {
        writeRows<float>(xs, samples, runs, FloatThousandsCells{unsignedThousandsCells()}, threads,
                         block, workspace);
        return;
    }
    writeRows<float>(
        xs, samples, runs,
        [](char* p, float s) {
            *p++ = '\t';
            return writeFloatCell(p, s);
        },
        threads, block, workspace);
}

}  // namespace

void writeTableRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                    bool thousands, unsigned threads, TextBlock& block, Workspace& workspace) {
    switch (samples.layout().type) {
        case SampleType::Float32:
            return writeFloatRows(xs, samples, runs, thousands, threads, block, workspace);
        case SampleType::Int32:
            return writeIntegerRows<std::int32_t>(xs, samples, runs, thousands, threads, block,
                                                  workspace);
        case SampleType::UInt32:
            return writeIntegerRows<std::uint32_t>(xs, samples, runs, thousands, threads, block,
                                                   workspace);
        case SampleType::Int16:
            return writeIntegerRows<std::int16_t>(xs, samples, runs, thousands, threads, block,
                                                  workspace);
        case SampleType::UInt16:
            return writeIntegerRows<std::uint16_t>(xs, samples, runs, thousands, threads, block,
                                                   workspace);
    }
}

}  // namespace quenlix
