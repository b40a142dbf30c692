// The number format, in ns per value, on the kinds of values a table holds.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "table/CellFormat.h"
#include "table/FixedFormat.h"

namespace quenlix::bench {

namespace {

// The generators below return exactly this many values and reportPerValue counts this many per
// iteration, so a set of another size would falsify the per-value figures.
constexpr std::size_t kValues = 4096;  // small enough to stay in the cache: the formatter alone
// Fixed, so that repeated runs time the same values; the float and integer generators add 1 and 2
// to draw from sequences of their own.
constexpr unsigned kSeed = 4;

std::vector<long double> wavelengths() {
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> nm(200.0, 2000.0);
    std::vector<long double> values(kValues);
    for (auto& v : values) {
        v = nm(random);  // a double, as the x column of unit nm holds it
    }
    return values;
}

std::vector<long double> wavenumbers() {
    std::vector<long double> values = wavelengths();
    for (auto& v : values) {
        // The lower bound of 200 nm keeps the divisor away from zero. For example, 500 nm becomes
        // 20000 /cm.
        v = 10000000.0L / v;  // 5000..50000 /cm in long double, as units 1 and 2 compute it
    }
    return values;
}

std::vector<long double> floatSamples(long double divisor) {
    std::mt19937_64 random(kSeed + 1);
    std::uniform_real_distribution<float> intensity(0.0f, 5000.0f);
    std::vector<long double> values(kValues);
    for (auto& v : values) {
        // Widening float to double is exact, and the long double divisor makes the division run in
        // long double: 2500.5 by 1000 gives 2.5005. A divisor of 1 leaves the value unchanged,
        // which floats() relies on.
        v = static_cast<double>(intensity(random)) / divisor;
    }
    return values;
}

std::vector<std::int64_t> integerSamples() {
    std::mt19937_64 random(kSeed + 2);
    // Both bounds can occur, unlike the upper bound of the real distributions above.
    std::uniform_int_distribution<std::int64_t> counts(0, 65535);
    std::vector<std::int64_t> values(kValues);
    for (auto& v : values) {
        v = counts(random);
    }
    return values;
}

void reportPerValue(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
    // An inverted rate: seconds per value, shown with its SI prefix.
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(kValues),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void formatValues(benchmark::State& state, const std::vector<long double>& values) {
    std::string text;
    // Room for 4096 * 16 = 65536 characters is taken before timing starts, and clear() keeps it,
    // so the loop doesn't pay for growing the string unless the text gets longer than that.
    text.reserve(kValues * 16);
    for (auto _ : state) {
        text.clear();
        for (const long double v : values) {
            appendFixed(text, v, 5, 3);
        }
        benchmark::DoNotOptimize(text.data());
    }
    reportPerValue(state);
}

void Format_x_nm(benchmark::State& state) {
    // The values are made while the argument is evaluated, before the timed loop, so drawing them
    // costs the measurement nothing.
    formatValues(state, wavelengths());
}
void Format_x_wavenumber(benchmark::State& state) {
    formatValues(state, wavenumbers());
}
void Format_float_by_1(benchmark::State& state) {
    formatValues(state, floatSamples(1.0L));
}
void Format_float_by_1000(benchmark::State& state) {
    formatValues(state, floatSamples(1000.0L));
}

void formatIntegers(benchmark::State& state, bool inThousands) {
    const std::vector<std::int64_t> values = integerSamples();
    std::string text;
    text.reserve(kValues * 16);
    for (auto _ : state) {
        text.clear();
        for (const std::int64_t v : values) {
            // The integer goes in undivided with the flag beside it, so scaling is timed here,
            // whereas formatValues receives quotients computed beforehand.
            appendScaledInteger(text, v, inThousands);
        }
        benchmark::DoNotOptimize(text.data());
    }
    reportPerValue(state);
}

void Format_integer_by_1(benchmark::State& state) {
    formatIntegers(state, false);
}
void Format_integer_by_1000(benchmark::State& state) {
    formatIntegers(state, true);
}

// The same values through the cell writers the table's row loop uses: straight into a buffer.
template <typename Value, typename WriteCell>
void writeCells(benchmark::State& state, const std::vector<Value>& values, WriteCell writeCell) {
    // The loop below checks no bounds, so the buffer must hold the longest cell for every value: a
    // writer may advance by at most kMaxCellText.
    std::vector<char> text(values.size() * kMaxCellText);
    for (auto _ : state) {
        char* p = text.data();
        for (const Value v : values) {
            // Each writer returns the position after its cell, where the next one starts.
            p = writeCell(p, v);
        }
        benchmark::DoNotOptimize(p);
        // Keeping the end pointer alone would not keep the characters; this makes the compiler
        // treat the buffer's writes as observed.
        benchmark::ClobberMemory();
    }
    reportPerValue(state);
}

std::vector<float> floats() {
    std::vector<float> values;
    // The round trip through long double with divisor 1 is exact, so these are the same numbers
    // that Format_float_by_1 formats.
    for (const long double v : floatSamples(1.0L)) {
        values.push_back(static_cast<float>(v));
    }
    return values;
}

void Cell_x_nm(benchmark::State& state) {
    writeCells(state, wavelengths(), [](char* p, long double v) { return writeFixedCell(p, v); });
}
void Cell_x_wavenumber(benchmark::State& state) {
    writeCells(state, wavenumbers(), [](char* p, long double v) { return writeFixedCell(p, v); });
}
void Cell_integer_by_1(benchmark::State& state) {
    writeCells(state, integerSamples(),
               [](char* p, std::int64_t v) { return writeScaledIntegerCell(p, v, false); });
}
void Cell_integer_by_1000(benchmark::State& state) {
    writeCells(state, integerSamples(),
               [](char* p, std::int64_t v) { return writeScaledIntegerCell(p, v, true); });
}
void Cell_float_by_1(benchmark::State& state) {
    writeCells(state, floats(), [](char* p, float v) { return writeFloatCell(p, v); });
}
void Cell_float_by_1000(benchmark::State& state) {
    // Takes the floats undivided, so bringing them to thousands falls inside the timed loop,
    // unlike in Format_float_by_1000.
    writeCells(state, floats(), [](char* p, float v) { return writeFloatThousandthsCell(p, v); });
}

BENCHMARK(Format_x_nm);
BENCHMARK(Format_x_wavenumber);
BENCHMARK(Format_integer_by_1);
BENCHMARK(Format_integer_by_1000);
BENCHMARK(Format_float_by_1);
BENCHMARK(Format_float_by_1000);
BENCHMARK(Cell_x_nm);
BENCHMARK(Cell_x_wavenumber);
BENCHMARK(Cell_integer_by_1);
BENCHMARK(Cell_integer_by_1000);
BENCHMARK(Cell_float_by_1);
BENCHMARK(Cell_float_by_1000);

}  // namespace

}  // namespace quenlix::bench
