#pragma once

// The cells of a table in thousands of counts that come from a table of every cell: 16-bit
// samples, and float samples whose magnitude rounds to a 16-bit number; and whether a table is
// in thousands at all.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "spe/SampleBlock.h"
#include "table/CellFormat.h"
#include "table/RegisterBlocks.h"

namespace quenlix {

// Only finite samples of the first run (row 0 of frame 0) above 1100 switch the table to
// thousands of counts.
bool needsThousands(const SampleBlock& samples);

// How a table's intensities are scaled: as its first run says, or as asked, for tables whose
// columns go into one table of one scale.
enum class IntensityScale { FromFirstRun, Counts, Thousands };

// Whether a table of `scale` is in thousands of counts; `samples` (their first run) decide where
// the scale is not asked for.
bool inThousands(IntensityScale scale, const SampleBlock& samples);

// The thousands cells of 16-bit samples from a table of all 65536, a look-up and one store per
// cell instead of a division and two look-ups (bench/README.md: thousands cells). Where a cell
// has at most seven characters ("\t65.535" is the longest unsigned one), the eighth byte of its
// word keeps its length, which spares a second look-up; it is stored past the cell's end, where
// the next text overwrites it. "\t-32.768" fills the word, so signed cells keep their lengths
// apart.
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

// The unsigned cells, made by the compiler (see ThousandsCells.cpp).
ThousandsCells<std::uint16_t> unsignedThousandsCells();

// The signed cells, made on first use and kept with the thread's workspace for its next tables.
class SignedThousandsTable {
  public:
    ThousandsCells<std::int16_t> cells();

  private:
    std::vector<std::uint64_t> text_;
    std::vector<std::uint8_t> length_;
};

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
// put in front where the sample has its sign bit (-0 included), as the general way does. An
// exact half, where the general way may differ, is left to the general way.
[[gnu::always_inline]] inline char* writeTabbedFloatThousandsCell(
    char* p, float sample, ThousandsCells<std::uint16_t> cells) {
    const auto bits = std::bit_cast<std::uint32_t>(sample);
    const std::uint32_t magnitudeBits = bits & 0x7fffffff;
    std::uint16_t whole;
    if (registers::roundedMagnitude(magnitudeBits, whole)) [[likely]] {
        return writeSignedTableCell(p, whole, bits != magnitudeBits, cells);
    }
    *p++ = '\t';
    return writeFloatThousandthsCell(p, sample);
}

// The float cells in thousands, as a writer for writeTabbedRun.
struct FloatThousandsCells {
    // A TAB, a cell of the number format's longest text, and what it may store past its end.
    static constexpr std::size_t kMaxStoredBytes = 1 + kMaxCellText + 8;

    [[gnu::always_inline]] char* operator()(char* p, float sample) const {
        return writeTabbedFloatThousandsCell(p, sample, cells);
    }

    // Four cells, their rounding done side by side where the processor can, which makes a float
    // table faster than cell by cell (bench/README.md: four float cells).
    [[gnu::always_inline]] char* writeFour(char* p, const float* run) const {
        const auto take = [&p, cells = cells](std::uint16_t whole, bool negative) {
            p = writeSignedTableCell(p, whole, negative, cells);
        };
        if (registers::forFourMagnitudes(run, take)) [[likely]] {
            return p;
        }
        for (int k = 0; k < 4; ++k) {
            p = (*this)(p, run[k]);
        }
        return p;
    }

    ThousandsCells<std::uint16_t> cells;
};

}  // namespace quenlix
