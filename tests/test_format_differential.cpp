// The fast cell formatter and the number format of convert/ against the plain reference, on a
// few million seeded values from every path: the integer fast path, the values near a rounding
// boundary that go the digit-string way, zeros and tiny values, and magnitudes beyond 2^32.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "ReferenceFormat.h"
#include "table/CellFormat.h"
#include "table/FixedFormat.h"

namespace {

using quenlix::formatFixed;
using Random = std::mt19937_64;

// What the writer returns marks where the text ends, so the buffer needs no terminator and may
// hold leftovers after the cell.
std::string cellText(long double value) {
    char text[quenlix::kMaxCellText];
    return std::string(text, quenlix::writeFixedCell(text, value));
}

// The cell as the row loop writes it, TAB first, and checked to match the cell without it.
std::string integerCellText(std::int64_t value, bool inThousands) {
    // Both writers share this buffer. The first text is copied into `plain` before the second call
    // overwrites it.
    char text[quenlix::kMaxIntegerCellText];
    const std::string plain(text, quenlix::writeScaledIntegerCell(text, value, inThousands));
    const std::string tabbed(text, quenlix::writeTabbedScaledIntegerCell(text, value, inThousands));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The caller still gets the plain cell to compare with the reference.
    EXPECT_EQ(tabbed, "\t" + plain) << value;
    return plain;
}

// 21 significant digits tell any two long doubles of 64 significand bits apart, and the
// hexadecimal form shows the exact bits, so a failing value can be reproduced from the message
// alone.
std::string describe(long double value) {
    char text[96];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", value, value);
    return text;
}

// The draw is made in double and only then widened, so callers may cast the result back to double
// without losing anything.
long double uniform(Random& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A long double with all 64 significand bits random, log-uniform between 10^low and 10^high.
long double logUniform(Random& random, double low, double high) {
    // Only the power of two of this magnitude is kept. A magnitude of 1000 gives exponent 9, and
    // the result then lies from 512 to just below 1024, with its significand drawn anew.
    const long double magnitude = std::pow(10.0L, uniform(random, low, high));
    const int exponent = std::ilogb(magnitude);
    // Setting the top bit makes the integer lie from 2^63 to below 2^64, so scaling by 2^-63 gives
    // a significand from 1 to below 2 and no leading bit is lost.
    const long double significand =
        std::ldexp(static_cast<long double>(random() | 1ULL << 63), -63);
    return std::ldexp(significand, exponent);
}

// A zero may come back as -0.0, which the formatter must print with its sign.
long double randomSign(Random& random, long double value) {
    return random() % 2 == 0 ? value : -value;
}

// A float with random bits, finite and between 1e-6 and 1e9 in magnitude.
float randomFloat(Random& random) {
    // Draws until the bits fit the range, which about one pattern in five does. NaN fails both
    // comparisons and is drawn again, as are infinities, zeros and subnormals.
    for (;;) {
        const auto bits = static_cast<std::uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const float magnitude = std::fabs(value);
        if (magnitude >= 1e-6f && magnitude <= 1e9f) {
            return value;
        }
    }
}

// Steps of one unit in the last place, in double or in long double, away from `value`.
long double stepsAway(long double value, int steps, bool inDouble) {
    // The sign of `steps` gives the direction on the number line, not the distance from zero:
    // positive steps go up for negative values too. Zero steps return the value unchanged.
    for (int i = 0; i < std::abs(steps); ++i) {
        const long double toward = steps > 0 ? std::numeric_limits<long double>::infinity()
                                             : -std::numeric_limits<long double>::infinity();
        // The casts choose the double overload, whose step is 2048 times that of a long double
        // with 64 significand bits. `value` should already be a double then, or the cast itself
        // would move it.
        value = inDouble ? std::nextafter(static_cast<double>(value), static_cast<double>(toward))
                         : std::nextafter(value, toward);
    }
    return value;
}

// A value within a few units in the last place of a boundary k.xxx5 at the third decimal,
// taken as a double or a long double, at magnitudes up to 10^9.
long double nearBoundary(Random& random) {
    const double magnitude = std::pow(10.0, uniform(random, -3, 9));
    const auto thousandths = static_cast<std::int64_t>(magnitude * 1000);
    // A magnitude of 1.2345678 gives 1234 thousandths and the boundary 1.2345, halfway between
    // 1.234 and 1.235.
    const long double boundary = (thousandths + 0.5L) / 1000.0L;
    const bool inDouble = random() % 2 == 0;
    // Most such boundaries have no exact binary form, so rounding to double already lands slightly
    // to one side, as a sample computed in double would.
    const long double start = inDouble ? static_cast<double>(boundary) : boundary;
    // Gives -8 to 8. The cast comes before the subtraction, since the unsigned remainder would
    // wrap around below zero.
    const int steps = static_cast<int>(random() % 17) - 8;
    return randomSign(random, stepsAway(start, steps, inDouble));
}

// One kind of input: `name` appears in failure messages, `count` is the number of draws, and
// `next` makes one value from the generator it is handed.
struct ValueSource {
    const char* name;
    int count;
    std::function<long double(Random&)> next;
};

// All sources draw from one seeded generator in this order, so changing a count, or the number of
// draws a source makes, changes the values of every source after it.
const ValueSource kSources[] = {
    {"x in nm (doubles)", 150000, [](Random& r) { return uniform(r, 200, 2000); }},
    {"absolute wavenumbers", 150000,
     [](Random& r) { return 10000000.0L / static_cast<double>(uniform(r, 200, 2000)); }},
    {"Raman shifts", 150000,
     [](Random& r) {
         const double wavelength = static_cast<double>(uniform(r, 200, 2000));
         // Wavelengths below 532 give negative shifts: 200 gives about -31203 and 2000 about
         // 13797, so both signs are covered.
         return (1.0L / 532.0L - 1.0L / wavelength) * 10000000.0L;
     }},
    {"float samples", 250000,
     [](Random& r) { return static_cast<long double>(static_cast<double>(randomFloat(r))); }},
    {"float samples / 1000", 250000,
     [](Random& r) { return static_cast<double>(randomFloat(r)) / 1000.0L; }},
    {"half counts / 1000", 50000,
     [](Random& r) {
         // Halves from -200000 to 799999.5, all exact in a float. An odd number of halves falls on
         // a rounding boundary once divided: 1.5 counts give 0.0015.
         const auto counts = static_cast<float>(static_cast<double>(r() % 2000000) / 2 - 200000);
         return static_cast<double>(counts) / 1000.0L;
     }},
    {"sixteenths", 50000,
     [](Random& r) { return randomSign(r, static_cast<long double>(r() % 100000000) / 16); }},
    {"integers / 1 and / 1000", 150000,
     [](Random& r) {
         // The cast keeps the low 32 bits as a signed number, so about half of the samples are
         // negative.
         const auto sample = static_cast<long double>(static_cast<std::int32_t>(r()));
         return r() % 2 == 0 ? sample : sample / 1000.0L;
     }},
    {"magnitudes 1e-6 to 1e9", 400000,
     [](Random& r) { return randomSign(r, logUniform(r, -6, 9)); }},
    {"near rounding boundaries", 500000, nearBoundary},
    {"magnitudes 1e9 to 1e40", 30000,
     [](Random& r) { return randomSign(r, logUniform(r, 9, 40)); }},
};

TEST(FormatDifferential, CellAgreesWithReferenceOnEveryKindOfValue) {
    Random random(20261216);
    for (const ValueSource& source : kSources) {
        for (int i = 0; i < source.count; ++i) {
            // Drawn once and formatted three ways, so the cell writer and the general format are
            // held to the same reference text. ASSERT ends the test at the first mismatch instead
            // of reporting a whole faulty range.
            const long double value = source.next(random);
            const std::string expected = quenlix::reference::formatFixed(value, 5, 3);
            ASSERT_EQ(cellText(value), expected) << source.name << ": " << describe(value);
            ASSERT_EQ(formatFixed(value, 5, 3), expected) << source.name << ": " << describe(value);
        }
    }
}

TEST(FormatDifferential, SpecialValues) {
    constexpr long double kInf = std::numeric_limits<long double>::infinity();
    const long double values[] = {0.0L,
                                  -0.0L,
                                  std::numeric_limits<long double>::denorm_min(),
                                  -std::numeric_limits<long double>::min(),
                                  0x1p-13L,
                                  -0x1p-12L,
                                  0.0004995L,
                                  0.0005L,
                                  -0.0005L,
                                  0x1p32L,
                                  -0x1p32L,
                                  std::nextafter(0x1p32L, 0.0L),
                                  0x1p119L,
                                  0x1p120L,
                                  std::numeric_limits<long double>::max(),
                                  kInf,
                                  -kInf,
                                  std::numeric_limits<long double>::quiet_NaN(),
                                  -std::numeric_limits<long double>::quiet_NaN()};
    for (const long double value : values) {
        // Comparing texts also covers NaN, which never equals itself, and the sign of zero, which
        // a comparison of numbers would not see.
        EXPECT_EQ(cellText(value), quenlix::reference::formatFixed(value, 5, 3)) << describe(value);
    }
}

// Other widths and decimals go through the number format's general path (the exposure field
// uses 2 and 1).
TEST(FormatDifferential, OtherWidthsAndDecimalsAgreeWithReference) {
    Random random(7);
    for (int i = 0; i < 200000; ++i) {
        // Multiplying by 100 moves the boundary from the third decimal to the first: 1.2345
        // becomes 123.45, which is a close case for one decimal.
        const long double value =
            i % 2 == 0 ? randomSign(random, logUniform(random, -6, 9)) : nearBoundary(random) * 100;
        // Widths of 0 to 11 and decimals of 0 to 6, so some texts need blanks on the left and
        // others are longer than the width.
        const int width = static_cast<int>(random() % 12);
        const int decimals = static_cast<int>(random() % 7);
        ASSERT_EQ(formatFixed(value, width, decimals),
                  quenlix::reference::formatFixed(value, width, decimals))
            << describe(value) << " width " << width << " decimals " << decimals;
    }
}

// Float samples in thousands of counts take a path of their own that never divides.
TEST(FormatDifferential, FloatThousandthsCellAgreesWithReference) {
    Random random(13);
    const float kInf = std::numeric_limits<float>::infinity();
    // 0.49999997f is the float next below a half, 8388607.5f the largest float with a fraction,
    // and 4294967040.0f the largest below 2^32.
    const float special[] = {
        0.0f,          -0.0f,  0.5f,       -0.5f,      0.49999997f,
        1.5f,          2.5f,   8388607.5f, 8388608.0f, 4294967040.0f,
        4294967296.0f, 1e-45f, kInf,       -kInf,      std::numeric_limits<float>::quiet_NaN()};
    // Three decimals of a sample divided by 1000 amount to the sample rounded to a whole number,
    // so the close cases here are samples ending in a half.
    const auto check = [](float sample) {
        char text[quenlix::kMaxCellText];
        return std::string(text, quenlix::writeFloatThousandthsCell(text, sample)) ==
               quenlix::reference::formatFixed(static_cast<double>(sample) / 1000.0L, 5, 3);
    };
    for (const float sample : special) {
        EXPECT_TRUE(check(sample)) << describe(sample);
    }
    for (int i = 0; i < 300000; ++i) {
        float sample = randomFloat(random);
        if (i % 4 == 0) {  // whole numbers plus a half, and their neighbours
            // Magnitudes stay below 2^23, where a float still holds halves exactly. The cast to a
            // signed type must come before the subtraction.
            const float half =
                static_cast<float>(static_cast<std::int64_t>(random() % 16000000) - 8000000) + 0.5f;
            const float towards[] = {half, kInf, -kInf};
            // Stepping towards `half` itself leaves it unchanged, so about a third of these
            // samples sit on the boundary and the rest one float above or below it.
            sample = std::nextafter(half, towards[random() % 3]);
        }
        ASSERT_TRUE(check(sample)) << describe(sample);
    }
}

// Float samples in counts take a path of their own too.
TEST(FormatDifferential, FloatCellAgreesWithReference) {
    Random random(17);
    const float kInf = std::numeric_limits<float>::infinity();
    // 0.0625f is exactly one sixteenth and lies halfway between 0.062 and 0.063, while 0.1235f is
    // only the float nearest to such a boundary.
    const float special[] = {
        0.0f,          -0.0f,    0x1p-13f, 0x1p-12f, -0.0005f,
        0.0625f,       -0.0625f, 1.0625f,  0.1235f,  4294967040.0f,
        4294967296.0f, 1e-45f,   kInf,     -kInf,    std::numeric_limits<float>::quiet_NaN()};
    const auto check = [](float sample) {
        char text[quenlix::kMaxCellText];
        return std::string(text, quenlix::writeFloatCell(text, sample)) ==
               quenlix::reference::formatFixed(static_cast<double>(sample), 5, 3);
    };
    for (const float sample : special) {
        EXPECT_TRUE(check(sample)) << describe(sample);
    }
    // The numerators stay far below 2^24 and 16 is a power of two, so the quotients are exact
    // floats and no boundary is blurred by the division.
    for (int i = 0; i < 300000; ++i) {
        // Every fourth an odd number of sixteenths: those lie on a rounding boundary.
        const float sample =
            i % 4 == 0
                ? static_cast<float>(static_cast<std::int64_t>(random() % 2000000) - 1000000) /
                      16.0f
                : randomFloat(random);
        ASSERT_TRUE(check(sample)) << describe(sample);
    }
}

TEST(FormatDifferential, IntegerCellAgreesWithReference) {
    Random random(11);
    // Steps in the number of digits, the limits of 16-bit and 32-bit samples, and one value beyond
    // 32 bits. 1100 and 1101 lie on either side of the change from counts to thousands in a table.
    const std::int64_t extremes[] = {0,
                                     1,
                                     -1,
                                     9,
                                     10,
                                     99,
                                     100,
                                     999,
                                     1000,
                                     -1000,
                                     1100,
                                     1101,
                                     65535,
                                     -32768,
                                     999999,
                                     1000000,
                                     999999,
                                     2147483647,
                                     -2147483648LL,
                                     4294967295LL,
                                     999999999999LL};
    for (const std::int64_t sample : extremes) {
        // Each sample is written in both scales: 1101 gives 1101.000 and 1.101.
        for (const bool thousands : {false, true}) {
            EXPECT_EQ(integerCellText(sample, thousands),
                      quenlix::reference::formatFixed(
                          static_cast<long double>(sample) / (thousands ? 1000.0L : 1.0L), 5, 3))
                << sample;
        }
    }
    // Spans signed and unsigned 32-bit samples together, which is why the samples are held in 64
    // bits.
    std::uniform_int_distribution<std::int64_t> any(-2147483648LL, 4294967295LL);
    for (int i = 0; i < 300000; ++i) {
        const std::int64_t sample = any(random);
        const bool thousands = i % 2 == 1;
        ASSERT_EQ(integerCellText(sample, thousands),
                  quenlix::reference::formatFixed(
                      static_cast<long double>(sample) / (thousands ? 1000.0L : 1.0L), 5, 3))
            << sample << (thousands ? " / 1000" : "");
    }
}

}  // namespace
