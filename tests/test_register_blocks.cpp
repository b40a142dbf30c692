#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ByteBuffer.h"
#include "platform/LittleEndian.h"
#include "spe/SampleBlock.h"
#include "table/RegisterBlocks.h"
#include "table/RowTile.h"
#include "table/ThousandsCells.h"

using namespace quenlix;

namespace {

// The bytes of `values` one after the other, from `at` on in `bytes`.
template <typename Sample>
void storeAt(std::vector<std::uint8_t>& bytes, std::size_t at, const std::vector<Sample>& values) {
    std::memcpy(bytes.data() + at, values.data(), values.size() * sizeof(Sample));
}

// A block of kLanes runs turned around, in registers and by the scalar twin, from runs that lie
// at odd, unaligned offsets; each value of `edges` turns up in every run and every lane. Both
// must put sample m of run k in row m, column k, and so agree bit for bit.
template <typename Sample>
void expectTransposeAsScalarTwin(const std::vector<Sample>& edges, const char* type) {
    constexpr std::size_t lanes = registers::kLanes<Sample>;
    constexpr std::size_t stride = lanes + 3;  // rows further apart than a block is wide
    std::mt19937 random(5);
    for (std::size_t shift = 0; shift < edges.size(); ++shift) {
        std::vector<std::uint8_t> from(lanes * 40 + 16);
        std::size_t at[lanes];
        std::vector<std::vector<Sample>> runs(lanes);
        for (std::size_t k = 0; k < lanes; ++k) {
            at[k] = k * 40 + 1 + random() % 7;
            for (std::size_t m = 0; m < lanes; ++m) {
                runs[k].push_back(edges[(shift + k * lanes + m) % edges.size()]);
            }
            storeAt(from, at[k], runs[k]);
        }
        std::vector<Sample> inRegisters(lanes * stride);
        std::vector<Sample> scalar(lanes * stride);
        registers::transposeBlock(from.data(), at, inRegisters.data(), stride);
        registers::transposeBlockScalar(from.data(), at, scalar.data(), stride);
        for (std::size_t m = 0; m < lanes; ++m) {
            for (std::size_t k = 0; k < lanes; ++k) {
                const std::size_t cell = m * stride + k;
                ASSERT_EQ(std::memcmp(&scalar[cell], &runs[k][m], sizeof(Sample)), 0)
                    << type << ": scalar, row " << m << ", run " << k;
                ASSERT_EQ(std::memcmp(&inRegisters[cell], &runs[k][m], sizeof(Sample)), 0)
                    << type << ": registers, row " << m << ", run " << k;
            }
        }
    }
}

TEST(RegisterBlocks, TransposeAgreesWithItsScalarTwin) {
    using U16 = std::numeric_limits<std::uint16_t>;
    using I16 = std::numeric_limits<std::int16_t>;
    using I32 = std::numeric_limits<std::int32_t>;
    using U32 = std::numeric_limits<std::uint32_t>;
    using F = std::numeric_limits<float>;
    expectTransposeAsScalarTwin<std::uint16_t>({0, 1, 999, 1000, 32768, U16::max(), 65534}, "u16");
    expectTransposeAsScalarTwin<std::int16_t>({0, -1, 1, I16::min(), I16::max(), -1000, 1000},
                                              "i16");
    expectTransposeAsScalarTwin<std::int32_t>({0, -1, 1, I32::min(), I32::max(), 65536}, "i32");
    expectTransposeAsScalarTwin<std::uint32_t>({0, 1, U32::max(), 1u << 31, 65535}, "u32");
    expectTransposeAsScalarTwin<float>(
        {0.0f, -0.0f, 1.5f, -2.5f, F::max(), F::lowest(), F::denorm_min(), F::infinity(),
         -F::infinity(), F::quiet_NaN()},
        "float");
}

// Floats whose magnitudes lie on either side of every limit of the 16-bit table's rounding: 0
// and -0, halves (left to the general way), the values next to 65535.5 and 65535.5 itself,
// values far beyond, not-a-numbers and the infinities, the smallest magnitudes.
std::vector<float> roundingEdges() {
    using F = std::numeric_limits<float>;
    const std::vector<float> magnitudes = {
        0.0f,
        0.25f,
        0.5f,
        std::nextafter(0.5f, 0.0f),
        1.0f,
        1.5f,
        2.5f,
        1100.7f,
        65534.5f,
        65535.0f,
        65535.5f,
        std::nextafter(65535.5f, 0.0f),
        std::nextafter(65535.5f, 1e9f),
        65536.0f,
        4294967296.f,
        1e30f,
        F::max(),
        F::min(),
        F::denorm_min(),
        F::infinity(),
        F::quiet_NaN(),
    };
    std::vector<float> edges;
    for (const float m : magnitudes) {
        edges.push_back(m);
        edges.push_back(-m);
    }
    return edges;
}

// The four samples `edges[a]`, `edges[b]`, ... through the register rounding and its twin.
struct Quad {
    float samples[4];
};

std::vector<Quad> quadsOf(const std::vector<float>& edges) {
    std::vector<Quad> quads;
    // Every edge in every lane beside values that round well, then mixed at random.
    for (const float edge : edges) {
        for (int lane = 0; lane < 4; ++lane) {
            Quad q{{7.25f, -3.0f, 12345.6f, 0.75f}};
            q.samples[lane] = edge;
            quads.push_back(q);
        }
    }
    std::mt19937 random(11);
    for (int n = 0; n < 2000; ++n) {
        Quad q{};
        for (float& sample : q.samples) {
            sample = edges[random() % edges.size()];
        }
        quads.push_back(q);
    }
    return quads;
}

std::string describe(const Quad& q) {
    std::string text;
    for (const float sample : q.samples) {
        text += std::to_string(sample) + " ";
    }
    return text;
}

// What the rounding of four samples hands on: each sample's whole number and sign, in order;
// nothing where a sample is left out.
struct Taken {
    bool took = false;
    std::vector<std::pair<std::uint16_t, bool>> cells;
};

template <typename Round>
Taken takenBy(Round round, const float* samples) {
    Taken taken;
    taken.took = round(samples, [&taken](std::uint16_t whole, bool negative) {
        taken.cells.emplace_back(whole, negative);
    });
    return taken;
}

Taken inRegisters(const float* samples) {
    return takenBy([](const float* s, auto take) { return registers::forFourMagnitudes(s, take); },
                   samples);
}

Taken scalar(const float* samples) {
    return takenBy(
        [](const float* s, auto take) { return registers::forFourMagnitudesScalar(s, take); },
        samples);
}

TEST(RegisterBlocks, FourMagnitudesAgreeWithTheirScalarTwin) {
    for (const Quad& q : quadsOf(roundingEdges())) {
        const Taken fromRegisters = inRegisters(q.samples);
        const Taken fromScalar = scalar(q.samples);
        ASSERT_EQ(fromRegisters.took, fromScalar.took) << describe(q);
        ASSERT_EQ(fromRegisters.cells, fromScalar.cells) << describe(q);
        ASSERT_EQ(fromScalar.cells.size(), fromScalar.took ? 4u : 0u) << describe(q);
    }
    // The twin itself: half up, the sign bit apart (-0 included), exact halves and values past
    // the table left out.
    const float rounded[4] = {2.4999998f, -0.0f, -65535.49f, 1100.5001f};
    const std::vector<std::pair<std::uint16_t, bool>> expected = {
        {2, false}, {0, true}, {65535, true}, {1101, false}};
    EXPECT_EQ(scalar(rounded).cells, expected);
    const float half[4] = {1.0f, 2.5f, 3.0f, 4.0f};
    EXPECT_FALSE(scalar(half).took);
    const float beyond[4] = {1.0f, 2.0f, 3.0f, 65535.5f};
    EXPECT_FALSE(scalar(beyond).took);
}

// The table's float cells in thousands, four at a time (rounded side by side) and one at a time:
// the same text for every mix of edges, the cells of the general way included.
TEST(RegisterBlocks, FloatThousandsCellsFourAtATimeAsOneAtATime) {
    const FloatThousandsCells cells{unsignedThousandsCells()};
    for (const Quad& q : quadsOf(roundingEdges())) {
        char four[4 * FloatThousandsCells::kMaxStoredBytes];
        char single[4 * FloatThousandsCells::kMaxStoredBytes];
        char* fourEnd = cells.writeFour(four, q.samples);
        char* p = single;
        for (const float sample : q.samples) {
            p = cells(p, sample);
        }
        ASSERT_EQ(std::string(four, fourEnd), std::string(single, p)) << describe(q);
    }
}

// A tile's rows gathered from a file's runs: in registers where the rows come in whole register
// groups, sample by sample otherwise and for the runs past the last whole group. Frames of three
// rows with bytes between frames, runs at every offset a register may straddle, gathered at the
// start of the tile's runs or beside a part gathered before.
template <typename Sample>
void expectGatherAsStored(std::size_t first, std::size_t count, std::size_t firstRun,
                          std::size_t runCount, std::size_t column) {
    SampleLayout layout;
    layout.type = std::is_same_v<Sample, std::uint16_t> ? SampleType::UInt16
                  : std::is_same_v<Sample, float>       ? SampleType::Float32
                                                        : SampleType::Int32;
    layout.pixels = 37;
    layout.rows = 3;
    layout.frames = 21;
    layout.frameStride = layout.rows * layout.rowBytes() + 6;
    ByteBuffer bytes(layout.frames * layout.frameStride);
    bytes.setSize(layout.frames * layout.frameStride);
    std::mt19937 random(3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes.data()[i] = static_cast<std::uint8_t>(random());
    }
    const SampleBlock samples(layout, std::move(bytes));
    const std::size_t runs = samples.completeRuns();
    ASSERT_EQ(runs, 63u);
    constexpr std::size_t kBudget = std::size_t{1} << 20;
    std::vector<std::uint8_t> storage(RowTile<Sample>::bytesFor(runs, layout.pixels, kBudget));
    RowTile<Sample> tile(samples, runs, kBudget, storage.data());
    ASSERT_LE(count, tile.rows());
    ASSERT_LE(column + runCount, tile.chunk());
    tile.gather(first, count, firstRun, runCount, column);
    for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t i = 0; i < runCount; ++i) {
            const std::size_t at = layout.runOffset(firstRun + i) + (first + r) * sizeof(Sample);
            const Sample stored = load<Sample>(samples.data() + at);
            ASSERT_EQ(std::memcmp(&tile.run(r)[column + i], &stored, sizeof(Sample)), 0)
                << "rows " << first << "+" << count << ", runs " << firstRun << "+" << runCount
                << ": row " << r << ", run " << i;
        }
    }
}

TEST(RegisterBlocks, TileGatherTakesEveryRowAndTail) {
    struct Case {
        std::size_t first;
        std::size_t count;
        std::size_t firstRun;
        std::size_t runCount;
        std::size_t column;
    };
    // Whole register groups of rows (16-bit: 8, 32-bit: 4) with runs left over, rows that are no
    // whole group, a single row, runs from the middle of a frame, parts of the runs at their own
    // column.
    for (const Case& c : {Case{0, 16, 0, 63, 0}, Case{8, 8, 5, 51, 0}, Case{3, 5, 0, 63, 0},
                          Case{36, 1, 0, 63, 0}, Case{1, 12, 2, 7, 0}, Case{0, 4, 60, 3, 0},
                          Case{8, 8, 40, 23, 40}, Case{2, 3, 13, 31, 13}, Case{0, 16, 7, 9, 50}}) {
        expectGatherAsStored<std::uint16_t>(c.first, c.count, c.firstRun, c.runCount, c.column);
        expectGatherAsStored<std::int32_t>(c.first, c.count, c.firstRun, c.runCount, c.column);
        expectGatherAsStored<float>(c.first, c.count, c.firstRun, c.runCount, c.column);
    }
}

}  // namespace
