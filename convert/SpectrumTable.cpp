#include "SpectrumTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ByteBuffer.h"
#include "CellFormat.h"
#include "FixedFormat.h"
#include "LittleEndian.h"
#include "PieceWriter.h"
#include "TextBlock.h"
#include "Workspace.h"

namespace quenlix {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr double kIntensityThreshold = 1100.0;

}  // namespace

const char* xLabel(XUnit unit, bool inPixels) {
    if (inPixels) {
        return "x-data = Pixel            ";  // as wide as the other labels
    }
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

namespace {

template <typename Sample>
bool anyAboveThreshold(const std::uint8_t* samples, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
        const double value = load<Sample>(samples + j * sizeof(Sample));
        if (std::isfinite(value) && value > kIntensityThreshold) {
            return true;
        }
    }
    return false;
}

// Only finite samples of the first run (row 0 of frame 0) above 1100 switch the table to
// thousands of counts. The run lies in one piece, and the samples of it the file holds are a
// prefix of its pixels: found by bisection, then read in a loop of their own type. (Sample by
// sample through the block's checks, the scan was about 7% of a small file's conversion.)
bool needsThousands(const SampleBlock& samples) {
    std::size_t held = 0;
    std::size_t missing = samples.layout().pixels;
    while (held < missing) {
        const std::size_t middle = held + (missing - held) / 2;
        if (samples.has(0, middle)) {
            held = middle + 1;
        } else {
            missing = middle;
        }
    }
    if (held == 0) {
        return false;
    }
    const std::uint8_t* run = samples.data() + samples.layout().runOffset(0);
    switch (samples.layout().type) {
        case SampleType::Float32:
            return anyAboveThreshold<float>(run, held);
        case SampleType::Int32:
            return anyAboveThreshold<std::int32_t>(run, held);
        case SampleType::UInt32:
            return anyAboveThreshold<std::uint32_t>(run, held);
        case SampleType::Int16:
            return anyAboveThreshold<std::int16_t>(run, held);
        case SampleType::UInt16:
            return anyAboveThreshold<std::uint16_t>(run, held);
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

// "\tint1" to "\tint<runs>": written in place, since a kinetic series of single pixels may have
// millions of runs, one heading each. Ten headings share their text but for the last digit: it is
// made once per ten. (Made for each heading, the digits took 34 ms for 8 million runs, two thirds
// of making that table on one thread; counted up in a buffer, a byte at a time, the copy after
// each change waited for the byte to be stored and took as long.)
//
// A function of its own, with the block's end in a local, so that its counters stay in registers:
// inside the table's function they were kept in memory, and each heading waited for them.
[[gnu::noinline]] void writeRunHeadings(std::size_t runs, TextBlock& block) {
    // The longest heading, "\tint" and the 20 digits of a 64-bit count, is copied each time:
    // the block's slack past its full mark holds it.
    constexpr std::size_t kDigitsAt = 4;
    constexpr std::size_t kCopied = kDigitsAt + 20;
    static_assert(kCopied <= TextBlock::kSlack);
    char tens[kCopied] = "\tint";  // and the digits of k / 10, none below 10
    char* p = block.cursor();
    char* full = block.fullAt();
    for (std::size_t k = 1; k <= runs;) {
        const std::size_t length =
            k < 10 ? kDigitsAt
                   : static_cast<std::size_t>(writeUnsignedDigits(tens + kDigitsAt, k / 10) - tens);
        for (std::size_t digit = k % 10; digit < 10 && k <= runs; ++digit, ++k) {
            std::memcpy(p, tens, kCopied);
            p[length] = static_cast<char>('0' + digit);
            p += length + 1;
            if (p >= full) [[unlikely]] {
                p = block.flush(p);
                full = block.fullAt();
            }
        }
    }
    block.setCursor(p);
}

// The text of an x cell, made beforehand.
char* copyCell(char* p, std::string_view cell) {
    std::memcpy(p, cell.data(), cell.size());
    return p + cell.size();
}

#if defined(__SSE2__)
// Eight runs' eight neighbouring 16-bit samples, one register per run, turned into eight rows
// of eight runs: three rounds of interleaving, 16-, 32- and 64-bit.
inline void transposeEightBy16(__m128i v[8]) {
    __m128i a[8];
    __m128i b[8];
    for (int k = 0; k < 8; k += 2) {
        a[k] = _mm_unpacklo_epi16(v[k], v[k + 1]);
        a[k + 1] = _mm_unpackhi_epi16(v[k], v[k + 1]);
    }
    for (int k = 0; k < 8; k += 4) {
        b[k] = _mm_unpacklo_epi32(a[k], a[k + 2]);
        b[k + 1] = _mm_unpackhi_epi32(a[k], a[k + 2]);
        b[k + 2] = _mm_unpacklo_epi32(a[k + 1], a[k + 3]);
        b[k + 3] = _mm_unpackhi_epi32(a[k + 1], a[k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        v[2 * k] = _mm_unpacklo_epi64(b[k], b[k + 4]);
        v[2 * k + 1] = _mm_unpackhi_epi64(b[k], b[k + 4]);
    }
}

// The same for four runs' four neighbouring 32-bit samples.
inline void transposeFourBy32(__m128i v[4]) {
    const __m128i a0 = _mm_unpacklo_epi32(v[0], v[1]);
    const __m128i a1 = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i a3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(a0, a2);
    v[1] = _mm_unpackhi_epi64(a0, a2);
    v[2] = _mm_unpacklo_epi64(a1, a3);
    v[3] = _mm_unpackhi_epi64(a1, a3);
}
#endif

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
    // Samples per 16-byte register where rows are gathered a register at a time; 0 where not.
    static constexpr std::size_t kLanes =
        sizeof(Sample) == 2 || sizeof(Sample) == 4 ? 16 / sizeof(Sample) : 0;

    // Rows per tile, and runs per gather, for a file of `runs` complete runs.
    struct Shape {
        std::size_t rows;
        std::size_t chunk;
    };
    static Shape shapeFor(std::size_t runs) {
        const std::size_t fit = runs == 0 ? kRows : kMaxSamples / runs;
        const std::size_t rows = std::bit_floor(std::clamp<std::size_t>(fit, 1, kRows));
        return {rows, std::min(runs, kMaxSamples / rows)};
    }

    // The bytes of a tile's samples for a file of `runs` complete runs, at most 2 MiB.
    static std::size_t bytesFor(std::size_t runs) {
        const Shape shape = shapeFor(runs);
        return shape.rows * shape.chunk * sizeof(Sample);
    }

    // Gathers into `storage`, bytesFor(runs) bytes that need no zero-fill: a piece touches only
    // the rows it gathers.
    RowTile(const SampleBlock& samples, std::size_t runs, std::uint8_t* storage)
        : data_(samples.data()),
          layout_(samples.layout()),
          rowBytes_(layout_.rowBytes()),
          frameStep_(layout_.frameStride - (layout_.rows - 1) * rowBytes_),
          rows_(shapeFor(runs).rows),
          chunk_(shapeFor(runs).chunk),
          runs_(reinterpret_cast<Sample*>(storage)) {}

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
        Sample* const out = runs_;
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
            // time, they were a fifth of the table's making for 8 million runs.)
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
#if defined(__SSE2__)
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
                        __m128i v[kLanes];
                        for (std::size_t k = 0; k < kLanes; ++k) {
                            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                data + at[k] + r * sizeof(Sample)));
                        }
                        if constexpr (kLanes == 8) {
                            transposeEightBy16(v);
                        } else {
                            transposeFourBy32(v);
                        }
                        for (std::size_t k = 0; k < kLanes; ++k) {
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (r + k) * chunk + i),
                                             v[k]);
                        }
                    }
                }
            }
        }
#endif
        for (; i < runCount; ++i) {
            const std::size_t at = nextRun(i);
            for (std::size_t r = 0; r < count; ++r) {
                std::memcpy(out + r * chunk + i, data + at + r * sizeof(Sample), sizeof(Sample));
            }
        }
    }

    // The gathered samples of row `first + r` in run order.
    const Sample* run(std::size_t r) const {
        return runs_ + r * chunk_;
    }

  private:
    const std::uint8_t* data_;
    SampleLayout layout_;
    std::size_t rowBytes_;
    std::size_t frameStep_;  // from the start of a frame's last row to the next frame's start
    std::size_t rows_;
    std::size_t chunk_;
    Sample* runs_;
};

// makeRoom() for a row loop, with the block's end kept in a local: every character stored through
// the cursor could otherwise alias the block's members, which would then be reloaded after each
// cell. refresh() after anything else that may have flushed (or grown) the block.
class BlockRoom {
  public:
    explicit BlockRoom(TextBlock& block) : block_(block), full_(block.fullAt()) {}

    char* operator()(char* p) {
        if (p < full_) {
            return p;
        }
        p = block_.flush(p);
        refresh();
        return p;
    }
    void refresh() { full_ = block_.fullAt(); }

  private:
    TextBlock& block_;
    char* full_;
};

// Cell writers that declare how many bytes one cell stores at most (its TAB and text, and any
// bytes stored past the text's end) go four cells at a time between checks of the block's room.
template <typename WriteTabbedCell>
concept GroupedCells = requires {
    WriteTabbedCell::kMaxStoredBytes;
};

// The cells of one row from a run of samples. A function of its own, so that the few values of
// this innermost loop stay in registers rather than competing with the rest of the row loop.
template <typename Sample, typename WriteTabbedCell>
[[gnu::noinline]] char* writeTabbedRun(char* p, const Sample* run, std::size_t count,
                                       WriteTabbedCell writeTabbedCell, TextBlock& block) {
    char* full = block.fullAt();
    const Sample* const end = run + count;
    if constexpr (GroupedCells<WriteTabbedCell>) {
        // A group starts only where the block's slack past its full mark holds all of it.
        constexpr std::size_t kGroupBytes = 4 * WriteTabbedCell::kMaxStoredBytes;
        constexpr std::size_t kEarly =
            kGroupBytes > TextBlock::kSlack ? kGroupBytes - TextBlock::kSlack : 0;
        for (; end - run >= 4; run += 4) {
            if (p >= full - kEarly) [[unlikely]] {
                p = block.flush(p);
                full = block.fullAt();
            }
            if constexpr (requires { writeTabbedCell.writeFour(p, run); }) {
                p = writeTabbedCell.writeFour(p, run);
            } else {
                p = writeTabbedCell(p, run[0]);
                p = writeTabbedCell(p, run[1]);
                p = writeTabbedCell(p, run[2]);
                p = writeTabbedCell(p, run[3]);
            }
        }
        if (p >= full) {
            p = block.flush(p);
            full = block.fullAt();
        }
    }
    for (; run != end; ++run) {
        p = writeTabbedCell(p, *run);
        if (p >= full) [[unlikely]] {
            p = block.flush(p);
            full = block.fullAt();
        }
    }
    return p;
}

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

// The thousands cells of 16-bit samples from a table of all 65536, a look-up and one store per
// cell instead of a division and two look-ups. On the 1340 x 10000 uint16 benchmark table the
// cells took 2.95 ns each computed. Where a cell has at most seven characters ("\t65.535" is the
// longest unsigned one), the eighth byte of its word keeps its length, which spares a second
// look-up; it is stored past the cell's end, where the next text overwrites it. "\t-32.768" fills
// the word, so signed cells keep their lengths apart.
template <typename Sample>
struct ThousandsCells {
    static_assert(sizeof(Sample) == 2);
    static constexpr bool kLengthInText = std::is_unsigned_v<Sample>;
    // From about a million cells on, a table made at run time is worth its making (65536 cells,
    // and 576 KiB of memory).
    static constexpr std::size_t kWorthFrom = std::size_t{1} << 20;

    // Copied into a cell loop, the addresses stay in registers, whereas members of a shared
    // table would be reloaded after every cell stored (through a char pointer, which may alias
    // them).
    const std::uint64_t* text;
    const std::uint8_t* length;

    // Each cell stores one word.
    static constexpr std::size_t kMaxStoredBytes = sizeof(std::uint64_t);

    char* operator()(char* p, Sample sample) const {
        const std::uint16_t index = std::bit_cast<std::uint16_t>(sample);
        const std::uint64_t cell = text[index];
        std::memcpy(p, &cell, sizeof cell);
        if constexpr (kLengthInText) {
            return p + (cell >> 56);
        } else {
            return p + length[index];
        }
    }
};

// The unsigned cells, made by the compiler: the table lies in the program file, so that a run
// neither makes it nor touches fresh memory for it. (Fresh memory is dear: on the 2-processor
// virtual machine of our benchmarks, a page fault on 4 KiB took about 25 microseconds, and the
// table made at run time cost 128 of them.) The table tests check every cell against its digits.
constexpr std::array<std::uint64_t, 65536> kUnsignedThousandsCells = [] {
    // "000" to "999" as words, then each whole part's TAB, digits and "." followed by them: a
    // few steps per cell, as compilers bound the steps of a constant's evaluation (clang's at
    // about a million).
    std::array<std::uint64_t, 1000> decimals{};
    for (std::uint64_t v = 0; v < 1000; ++v) {
        decimals[v] = ('0' + v / 100) | ('0' + v / 10 % 10) << 8 | ('0' + v % 10) << 16;
    }
    std::array<std::uint64_t, 65536> cells{};
    for (std::uint64_t whole = 0, v = 0; whole <= 65; ++whole) {
        const std::uint64_t digits = whole >= 10 ? 2 : 1;
        const std::uint64_t lead = digits == 2
                                       ? '\t' | ('0' + whole / 10) << 8 | ('0' + whole % 10) << 16
                                       : '\t' | ('0' + whole) << 8;
        const std::uint64_t head =
            lead | std::uint64_t{'.'} << (8 * (digits + 1)) | (digits + 5) << 56;
        const std::size_t shift = 8 * (digits + 2);
        for (std::size_t f = 0; f < 1000 && v < 65536; ++f, ++v) {
            cells[v] = head | decimals[f] << shift;
        }
    }
    return cells;
}();

// The signed cells, made on first use by the cell writer itself.
class SignedThousandsTable {
  public:
    static ThousandsCells<std::int16_t> cells() {
        static const SignedThousandsTable table;
        return {table.text_.data(), table.length_.data()};
    }

  private:
    SignedThousandsTable() : text_(65536), length_(65536) {
        for (std::size_t index = 0; index < 65536; ++index) {
            const auto sample = std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(index));
            char cell[kMaxIntegerCellText + 8];
            const char* end = writeTabbedScaledIntegerCell(cell, sample, true);
            length_[index] = static_cast<std::uint8_t>(end - cell);
            std::memcpy(&text_[index], cell, sizeof(std::uint64_t));
        }
    }

    std::vector<std::uint64_t> text_;
    std::vector<std::uint8_t> length_;
};

template <typename Sample>
ThousandsCells<Sample> thousandsCells() {
    if constexpr (ThousandsCells<Sample>::kLengthInText) {
        return {kUnsignedThousandsCells.data(), nullptr};
    } else {
        return SignedThousandsTable::cells();
    }
}

template <typename Sample>
void writeIntegerRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                      bool thousands, unsigned threads, TextBlock& block, Workspace& workspace) {
    if constexpr (sizeof(Sample) == 2) {
        // The unsigned table costs nothing to have.
        if (thousands && (std::is_unsigned_v<Sample> ||
                          runs * xs.size() >= ThousandsCells<Sample>::kWorthFrom)) {
            writeRows<Sample>(xs, samples, runs, thousandsCells<Sample>(), threads, block,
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

// Float magnitudes below this, the bits of 65535.5f, round to a cell of the 16-bit table.
constexpr std::uint32_t kBelowLastHalf = 0x477fff80;

// The cell of the rounded magnitude `whole`, with a minus in front where `negative`.
[[gnu::always_inline]] inline char* writeSignedTableCell(char* p, std::uint16_t whole,
                                                         bool negative,
                                                         ThousandsCells<std::uint16_t> cells) {
    if (!negative) {
        return cells(p, whole);
    }
    // The cell's text one character on, its TAB overwritten by the minus.
    char* end = cells(p + 1, whole);
    std::memcpy(p, "\t-", 2);
    return end;
}

// Float samples in thousands whose magnitude rounds to 0 to 65535, as a 16-bit camera's counts
// do through most corrections, take their cell from the 16-bit table: the same text, a minus
// put in front where the sample has its sign bit (-0 included), as the general way does.
//
// The magnitude a is rounded in double precision: a + 0.5 is exact for a from 0.5 on (a float's
// 24 bits and the half fit 53 bits), and below 0.5 it stays below 1, so truncating it rounds a
// half up. An exact half, where the general way may differ, makes a + 0.5 a whole number: that
// is the one case left to the general way. (Taking the float's bits apart, as the general cell
// does, cost about 30 instructions per cell against 8.)
[[gnu::always_inline]] inline char* writeTabbedFloatThousandsCell(
    char* p, float sample, ThousandsCells<std::uint16_t> cells) {
    const auto bits = std::bit_cast<std::uint32_t>(sample);
    const std::uint32_t magnitudeBits = bits & 0x7fffffff;
    if (magnitudeBits < kBelowLastHalf) [[likely]] {
        const double halfUp = static_cast<double>(std::bit_cast<float>(magnitudeBits)) + 0.5;
        const auto whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(halfUp));
        if (static_cast<double>(whole) != halfUp) [[likely]] {
            return writeSignedTableCell(p, static_cast<std::uint16_t>(whole), bits != magnitudeBits,
                                        cells);
        }
    }
    *p++ = '\t';
    return writeFloatThousandthsCell(p, sample);
}

#if defined(__SSE2__)
// The same rounding for four samples at once in registers: their rounded magnitudes into 16-bit
// lanes 0, 2, 4 and 6 of `wholes`, and their sign bits into `signs`; false when any of them needs
// the general way (out of the table's range, or an exact half). Samples out of range are rounded
// as 0 meanwhile, so that no lane converts a NaN or a value beyond 32 bits.
[[gnu::always_inline]] inline bool fourTableMagnitudes(const float* run, __m128i& wholes,
                                                       int& signs) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run));
    const __m128i magnitudes = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    const __m128i inRange =
        _mm_cmplt_epi32(magnitudes, _mm_set1_epi32(static_cast<std::int32_t>(kBelowLastHalf)));
    const __m128 inRangeMagnitudes = _mm_castsi128_ps(_mm_and_si128(magnitudes, inRange));
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d halfUpLow = _mm_add_pd(_mm_cvtps_pd(inRangeMagnitudes), half);
    const __m128d halfUpHigh =
        _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(inRangeMagnitudes, inRangeMagnitudes)), half);
    const __m128i wholeLow = _mm_cvttpd_epi32(halfUpLow);
    const __m128i wholeHigh = _mm_cvttpd_epi32(halfUpHigh);
    const int halves = _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(wholeLow), halfUpLow)) |
                       _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(wholeHigh), halfUpHigh)) << 2;
    if (_mm_movemask_ps(_mm_castsi128_ps(inRange)) != 0xf || halves != 0) [[unlikely]] {
        return false;
    }
    wholes = _mm_unpacklo_epi64(wholeLow, wholeHigh);
    signs = _mm_movemask_ps(_mm_castsi128_ps(bits));
    return true;
}
#endif

// The float cells in thousands, as a writer for writeTabbedRun.
struct FloatThousandsCells {
    // A TAB, a cell of the number format's longest text, and what it may store past its end.
    static constexpr std::size_t kMaxStoredBytes = 1 + kMaxCellText + 8;

    [[gnu::always_inline]] char* operator()(char* p, float sample) const {
        return writeTabbedFloatThousandsCell(p, sample, cells);
    }

    // Four cells, their rounding done side by side where the processor can: the 1340 x 2000 float
    // table took 4.5-4.8 ms to make on one thread cell by cell, 3.8 ms so (Table/b).
    [[gnu::always_inline]] char* writeFour(char* p, const float* run) const {
#if defined(__SSE2__)
        __m128i wholes;
        int signs;
        if (fourTableMagnitudes(run, wholes, signs)) [[likely]] {
            p = writeSignedTableCell(p, static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 0)),
                                     (signs & 1) != 0, cells);
            p = writeSignedTableCell(p, static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 2)),
                                     (signs & 2) != 0, cells);
            p = writeSignedTableCell(p, static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 4)),
                                     (signs & 4) != 0, cells);
            return writeSignedTableCell(p, static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 6)),
                                        (signs & 8) != 0, cells);
        }
#endif
        for (int k = 0; k < 4; ++k) {
            p = (*this)(p, run[k]);
        }
        return p;
    }

    ThousandsCells<std::uint16_t> cells;
};

void writeFloatRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
                    bool thousands, unsigned threads, TextBlock& block, Workspace& workspace) {
    if (thousands) {
        writeRows<float>(xs, samples, runs, FloatThousandsCells{thousandsCells<std::uint16_t>()},
                         threads, block, workspace);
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

void writeAllRows(const XColumnCells& xs, const SampleBlock& samples, std::size_t runs,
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

// Line 1 must stay one line whose words a reader can find: a line feed, carriage return or
// tab in a file name would split it or make it read as cells, so each control character shows
// as '?'. Every other byte stays as the system gave it, UTF-8 and Latin-1 alike.
std::string nameForLine1(std::string name) {
    std::replace_if(
        name.begin(), name.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        },
        '?');
    return name;
}

}  // namespace

void writeSpectrumTable(const SpeHeader& header, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out) {
    writeSpectrumTable(header, nullptr, samples, names, unit, out);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out) {
    writeSpectrumTable(header, footer, xColumn(header, footer, 0, unit), samples, names, unit, out,
                       0);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const std::vector<long double>& xs, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out, unsigned threads) {
    writeSpectrumTable(header, footer, XColumnCells::of(xs), samples, names, unit, out, threads);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer, const XColumnCells& xs,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out, unsigned threads) {
    Workspace workspace;
    writeSpectrumTable(header, footer, xs, samples, names, unit, out, threads, workspace);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer, const XColumnCells& xs,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out, unsigned threads, Workspace& workspace) {
    const bool thousands = needsThousands(samples);
    const std::size_t runs = samples.runsPresent();
    const std::string fileName = nameForLine1(names.baseName + names.extension);

    TextBlock block(out, &workspace.spareBlock);
    block.append(fileName + " Calib from " + fileName + " History Cosm" + kLineEnd);
    block.append(xLabel(unit, xColumnInPixels(header, footer, unit)));
    block.append(thousands ? "y-data = Intensity[kcounts / " : "y-data = Intensity[counts / ");
    block.append(formatFixed(exposureSeconds(header, footer), 2, 1));
    block.append("s]");
    block.append(kLineEnd);
    block.append("cm");
    writeRunHeadings(runs, block);
    block.append(kLineEnd);
    writeAllRows(xs, samples, runs, thousands, threads, block, workspace);
    block.finish();
}

}  // namespace quenlix
