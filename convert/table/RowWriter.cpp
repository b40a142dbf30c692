#include "table/RowWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/ByteBuffer.h"
#include "platform/LittleEndian.h"
#include "table/CellFormat.h"
#include "table/PieceWriter.h"
#include "table/RowCells.h"
#include "table/RowTile.h"
#include "table/ThousandsCells.h"

namespace quenlix {

namespace {

// Cells per piece of a table made by several threads: about 1 MiB of text. Each hand-over wakes
// a thread, which costs tens of microseconds on a virtual machine; pieces this large keep the
// wake-ups a small part of a table's processor time (bench/README.md: piece size).
constexpr std::size_t kPieceCells = std::size_t{1} << 17;

// What the row tiles of all threads of a table hold together. The more rows a tile holds, the
// fewer times a file of many runs is read through for its table; a conversion's memory beyond
// its input is to stay within a few hundred MiB (bench/README.md: row tiles).
constexpr std::size_t kTilesBytes = std::size_t{64} << 20;

// The rows of a table: the x value, then per run the TAB and cell that `writeTabbedCell` makes
// of the sample; a run that the file holds in part gets an empty cell for each missing sample.
// Rows are written in ranges (tiles of rows at a time) or, when the runs are too many for a
// tile of one row, in parts of a row: either is a piece that one thread can make on its own.
template <typename Sample, typename WriteTabbedCell>
class RowWriter {
  public:
    // A thread's tile, and for each part of the runs (the runs of a piece that makes part of a
    // row, or all of them) the first row of the group of tile rows gathered of it: pieces of
    // fewer rows than a tile take their rows from the group that holds them, gathered by the
    // first of them on this thread.
    struct Tile {
        RowTile<Sample> rows;
        std::vector<std::size_t> groupOfPart;
    };

    RowWriter(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
              WriteTabbedCell writeTabbedCell, std::size_t tileBudget)
        : xs_(xs),
          samples_(samples),
          runs_(runs),
          complete_(std::min(runs, samples.completeRuns())),
          // Rows past the layout's pixels (an x column longer than a row) have no samples.
          tiled_(std::min(xs.size(), samples.layout().pixels)),
          writeTabbedCell_(writeTabbedCell),
          tileBudget_(tileBudget),
          tileShape_(RowTile<Sample>::shapeFor(complete_, samples.layout().pixels, tileBudget)) {}

    std::size_t tileBytes() const {
        return RowTile<Sample>::bytesFor(complete_, samples_.layout().pixels, tileBudget_);
    }
    Tile makeTile(std::uint8_t* storage) const {
        return Tile{RowTile<Sample>(samples_, complete_, tileBudget_, storage),
                    std::vector<std::size_t>(rowParts() ? partsPerRow() : 1, kNoGroup)};
    }

    // Every row, one after the other.
    void writeAll(Tile& tile, TextBlock& block) const {
        if (wholeTile()) {
            writeRows(0, xs_.size(), tile.rows, block);
            return;
        }
        for (std::size_t j = 0; j < xs_.size(); ++j) {
            writeRowPart(j, 0, complete_, tile.rows, block);
        }
    }

    // Pieces of about kPieceCells cells that together make every row, in order: ranges of rows,
    // or parts of a row when a row alone has more cells.
    std::size_t pieceCount() const {
        return rowParts() ? xs_.size() * partsPerRow() : ceilDiv(xs_.size(), rowsPerPiece());
    }

    void writePiece(std::size_t piece, Tile& tile, TextBlock& block) const {
        if (!rowParts()) {
            const std::size_t first = piece * rowsPerPiece();
            const std::size_t last = std::min(xs_.size(), first + rowsPerPiece());
            if (piecesShareGroups()) {
                writeGroupRows(first, last, tile, block);
            } else {
                writeRows(first, last, tile.rows, block);
            }
            return;
        }
        const std::size_t part = piece % partsPerRow();
        const std::size_t firstRun = part * kPieceCells;
        const std::size_t lastRun = std::min(complete_, firstRun + kPieceCells);
        const std::size_t j = piece / partsPerRow();
        if (wholeTile()) {
            writeGroupRowPart(j, part, firstRun, lastRun, tile, block);
        } else {
            writeRowPart(j, firstRun, lastRun, tile.rows, block);
        }
    }

  private:
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    static std::size_t ceilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

    // The complete runs fit one tile: rows are gathered a tile at a time, across every run.
    bool wholeTile() const { return tileShape_.chunk == complete_; }

    bool rowParts() const { return complete_ > kPieceCells; }

    // Pieces of rows that take a quarter of a tile's rows or fewer: with so many runs, a piece
    // gathering its own rows would read a cache line of every run for a few samples of it. (With
    // more rows per piece each piece gathers the tile of its own rows: a group gathered on each
    // of two threads would double the gathering for little gain.)
    bool piecesShareGroups() const { return wholeTile() && rowsPerPiece() * 4 <= tileShape_.rows; }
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
            tile.gather(tileFirst, rowsTiled, 0, complete_, 0);
            for (std::size_t r = 0; r < rows; ++r) {
                p = writeRow(p, tileFirst + r, tile.run(r), r < rowsTiled ? complete_ : 0, makeRoom,
                             block);
            }
        }
        block.setCursor(p);
    }

    // Rows first .. last - 1, each from its group of rows in the tile.
    void writeGroupRows(std::size_t first, std::size_t last, Tile& tile, TextBlock& block) const {
        BlockRoom makeRoom(block);
        char* p = block.cursor();
        for (std::size_t j = first; j < last; ++j) {
            const bool fromTile = j < tiled_;
            const Sample* run = fromTile ? groupRow(j, 0, 0, complete_, tile) : nullptr;
            p = writeRow(p, j, run, fromTile ? complete_ : 0, makeRoom, block);
        }
        block.setCursor(p);
    }

    // Row j: its x value, `count` cells of `run` (the complete runs), the runs held in part and
    // the line end.
    char* writeRow(char* p, std::size_t j, const Sample* run, std::size_t count,
                   BlockRoom& makeRoom, TextBlock& block) const {
        p = makeRoom(copyCell(p, xs_.cell(j)));
        p = writeTabbedRun(p, run, count, writeTabbedCell_, block);
        makeRoom.refresh();
        p = writeLooseRuns(p, j, count, makeRoom);
        *p++ = '\r';
        *p++ = '\n';
        return makeRoom(p);
    }

    // Row j's samples of the runs firstRun .. lastRun - 1 (part `part` of the runs) from the
    // tile's group of rows around j, which is gathered of these runs unless the tile holds it.
    const Sample* groupRow(std::size_t j, std::size_t part, std::size_t firstRun,
                           std::size_t lastRun, Tile& tile) const {
        const std::size_t rows = tile.rows.rows();
        const std::size_t group = j / rows * rows;
        std::size_t& held = tile.groupOfPart[part];
        if (held != group) {
            const std::size_t rowsTiled = std::min(rows, tiled_ - group);
            tile.rows.gather(group, rowsTiled, firstRun, lastRun - firstRun, firstRun);
            held = group;
        }
        return tile.rows.run(j - group) + firstRun;
    }

    // Part `part` of row j, the runs firstRun .. lastRun - 1, from a tile that holds every run.
    void writeGroupRowPart(std::size_t j, std::size_t part, std::size_t firstRun,
                           std::size_t lastRun, Tile& tile, TextBlock& block) const {
        BlockRoom makeRoom(block);
        char* p = block.cursor();
        if (firstRun == 0) {
            p = makeRoom(copyCell(p, xs_.cell(j)));
        }
        const bool fromTile = j < tiled_;
        if (fromTile) {
            const Sample* run = groupRow(j, part, firstRun, lastRun, tile);
            p = writeTabbedRun(p, run, lastRun - firstRun, writeTabbedCell_, block);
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
            tile.gather(j, 1, first, count, 0);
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
    std::size_t tileBudget_;
    typename RowTile<Sample>::Shape tileShape_;
};

// The rows through `threads` helper threads, or on this thread alone (0, or a table too small
// to share out).
template <typename Sample, typename WriteTabbedCell>
void writeRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
               WriteTabbedCell writeTabbedCell, unsigned threads, TextBlock& block,
               TableMemory& memory, const StopRequest* stop) {
    using Writer = RowWriter<Sample, WriteTabbedCell>;
    const Writer writer(xs, samples, runs, writeTabbedCell, kTilesBytes / (threads + 1));
    const std::size_t pieces = writer.pieceCount();
    // The tiles of all threads in one buffer, on huge pages when large: fresh 4 KiB pages cost
    // a page fault each, and a 1340 x 10000 table's tile alone has 160 of them.
    const std::size_t tileBytes = (writer.tileBytes() + 63) / 64 * 64;
    if (threads == 0 || pieces < 2) {
        ByteBuffer storage(tileBytes, &memory.buffers);
        typename Writer::Tile tile = writer.makeTile(storage.data());
        writer.writeAll(tile, block);
        return;
    }
    // What the block holds (the heading) goes first; the pieces follow, straight to the sink.
    block.finish();
    ByteBuffer storage((threads + 1) * tileBytes, &memory.buffers);
    std::vector<std::optional<typename Writer::Tile>> tiles(threads +
                                                            1);  // the calling thread's last
    writePieces(
        pieces, threads,
        [&](std::size_t piece, unsigned helper, TextBlock& pieceBlock) {
            if (!tiles[helper]) {
                tiles[helper].emplace(writer.makeTile(storage.data() + helper * tileBytes));
            }
            writer.writePiece(piece, *tiles[helper], pieceBlock);
        },
        *block.sink(), memory, stop);
}

template <typename Sample>
ThousandsCells<Sample> thousandsCells(TableMemory& memory) {
    if constexpr (ThousandsCells<Sample>::kLengthInText) {
        return unsignedThousandsCells();
    } else {
        return memory.signedThousands.cells();
    }
}

// Calls `use` with the writer of a TAB and a cell of a sample, in counts or in thousands. The
// cells come from a table where that is at hand: the unsigned one costs nothing to have, the
// signed one is made for tables of `cells` from ThousandsCells::kWorthFrom on.
template <typename Sample, typename Use>
void withCellWriter(bool thousands, std::size_t cells, TableMemory& memory, Use&& use) {
    if constexpr (std::is_same_v<Sample, float>) {
        if (thousands) {
            use(FloatThousandsCells{unsignedThousandsCells()});
        } else {
            use([](char* p, float s) {
                *p++ = '\t';
                return writeFloatCell(p, s);
            });
        }
    } else {
        if constexpr (sizeof(Sample) == 2) {
            if (thousands &&
                (std::is_unsigned_v<Sample> || cells >= ThousandsCells<Sample>::kWorthFrom)) {
                use(thousandsCells<Sample>(memory));
                return;
            }
        }
        if (thousands) {
            use([](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, true); });
        } else {
            use([](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, false); });
        }
    }
}

// Calls `use` with a value of the C++ type of the samples of `type`.
template <typename Use>
void withSampleType(SampleType type, Use&& use) {
    switch (type) {
        case SampleType::Float32:
            return use(float{});
        case SampleType::Int32:
            return use(std::int32_t{});
        case SampleType::UInt32:
            return use(std::uint32_t{});
        case SampleType::Int16:
            return use(std::int16_t{});
        case SampleType::UInt16:
            return use(std::uint16_t{});
    }
}

// A TAB and a cell per run of `band`, of its pixel 0; an empty cell where it lacks the sample.
template <typename Sample, typename WriteTabbedCell>
void writeCellsOfRuns(const SampleBlock& band, WriteTabbedCell writeTabbedCell, TextBlock& block) {
    BlockRoom makeRoom(block);
    char* p = block.cursor();
    const std::size_t runs = band.layout().frames;
    for (std::size_t run = 0; run < runs; ++run) {
        if (band.has(run, 0)) {
            p = writeTabbedCell(p, load<Sample>(band.data() + band.layout().runOffset(run)));
        } else {
            *p++ = '\t';
        }
        p = makeRoom(p);
    }
    block.setCursor(p);
}

}  // namespace

void writeTableRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                    bool thousands, unsigned threads, TextBlock& block, TableMemory& memory,
                    const StopRequest* stop) {
    withSampleType(samples.layout().type, [&](auto sample) {
        using Sample = decltype(sample);
        withCellWriter<Sample>(thousands, runs * xs.size(), memory, [&](auto writeTabbedCell) {
            writeRows<Sample>(xs, samples, runs, writeTabbedCell, threads, block, memory, stop);
        });
    });
}

void writeRowCells(const SampleBlock& band, bool thousands, std::size_t tableCells,
                   TextBlock& block, TableMemory& memory) {
    withSampleType(band.layout().type, [&](auto sample) {
        using Sample = decltype(sample);
        withCellWriter<Sample>(thousands, tableCells, memory, [&](auto writeTabbedCell) {
            writeCellsOfRuns<Sample>(band, writeTabbedCell, block);
        });
    });
}

std::size_t longestTabbedCell(SampleType type) {
    std::size_t longest = 0;
    withSampleType(type, [&longest](auto sample) {
        using Sample = decltype(sample);
        using Limits = std::numeric_limits<Sample>;
        char text[TextBlock::kSlack];
        const auto measure = [&](Sample s) {
            char* end = nullptr;
            if constexpr (std::is_same_v<Sample, float>) {
                text[0] = '\t';
                end = writeFloatCell(text + 1, s);
            } else {
                end = writeTabbedScaledIntegerCell(text, s, false);
            }
            longest = std::max(longest, static_cast<std::size_t>(end - text));
        };
        for (const Sample s : {Limits::lowest(), Limits::max()}) {
            measure(s);
        }
        if constexpr (std::is_same_v<Sample, float>) {
            // The text grows with the magnitude until it turns scientific: the longest lies at
            // the top of some power of two, negative.
            for (int exponent = 0; exponent <= Limits::max_exponent; ++exponent) {
                measure(-std::nextafter(std::ldexp(1.0f, exponent), 0.0f));
            }
            measure(Limits::quiet_NaN());
            measure(-Limits::infinity());
        }
    });
    return longest;
}

}  // namespace quenlix
