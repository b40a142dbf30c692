#include "table/ThousandsCells.h"

#include <array>
#include <cmath>

#include "platform/LittleEndian.h"

namespace quenlix {

namespace {

constexpr double kIntensityThreshold = 1100.0;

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

// The unsigned cells, made by the compiler: the table lies in the program file, so that a run
// neither makes it nor touches fresh memory for it. (Fresh memory is dear on a virtual machine,
// and a table made at run time touches 128 fresh pages of 4 KiB; bench/README.md: huge pages.)
// The table tests check every cell against its digits.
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

}  // namespace

// The run lies in one piece, and the samples of it the file holds are a prefix of its pixels:
// found by bisection, then read in a loop of their own type. (Sample by sample through the
// block's checks, the scan is a noticeable part of a small file's conversion;
// bench/README.md: kcounts scan.)
bool inThousands(IntensityScale scale, const SampleBlock& samples) {
    switch (scale) {
        case IntensityScale::Counts:
            return false;
        case IntensityScale::Thousands:
            return true;
        case IntensityScale::FromFirstRun:
            break;
    }
    return needsThousands(samples);
}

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

ThousandsCells<std::uint16_t> unsignedThousandsCells() {
    return {kUnsignedThousandsCells.data(), nullptr};
}

ThousandsCells<std::int16_t> SignedThousandsTable::cells() {
    if (text_.empty()) {
        text_.resize(65536);
        length_.resize(65536);
        for (std::size_t index = 0; index < 65536; ++index) {
            const auto sample = std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(index));
            char cell[kMaxIntegerCellText + 8];
            const char* end = writeTabbedScaledIntegerCell(cell, sample, true);
            length_[index] = static_cast<std::uint8_t>(end - cell);
            std::memcpy(&text_[index], cell, sizeof(std::uint64_t));
        }
    }
    return {text_.data(), length_.data()};
}

}  // namespace quenlix
