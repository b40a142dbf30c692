#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>

#include "ReferenceFormat.h"
#include "table/CellFormat.h"
#include "table/FixedFormat.h"

using quenlix::appendScaledInteger;
using quenlix::formatFixed;

namespace {

struct FixedCase {
    long double value;
    int width;
    int decimals;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const FixedCase& c) {
    return os << static_cast<double>(c.value) << " (" << c.width << ":" << c.decimals << ")";
}

class FixedFormatTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedFormatTest, PrintsExactText) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.width, c.decimals), c.expected)
        << "value " << static_cast<double>(c.value);
    // The plain reference of the tests and the table's cell writer print the same.
    EXPECT_EQ(quenlix::reference::formatFixed(c.value, c.width, c.decimals), c.expected);
    if (c.width == 5 && c.decimals == 3) {
        char text[quenlix::kMaxCellText];
        EXPECT_EQ(std::string(text, quenlix::writeFixedCell(text, c.value)), c.expected);
    }
}

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, FixedFormatTest,
    ::testing::Values(
        // The worked example and the exposure field.
        FixedCase{500.1, 5, 3, "500.100"}, FixedCase{812.0, 5, 3, "812.000"},
        FixedCase{1.0L, 2, 1, "1.0"}, FixedCase{0.5L, 2, 1, "0.5"}, FixedCase{10.0L, 2, 1, "10.0"},
        FixedCase{120.0L, 2, 1, "120.0"}, FixedCase{20000.0L, 5, 3, "20000.000"},
        // Doubles just below a half are taken to 18 digits first and then round up; 0.15 lies
        // too far below its half for that.
        FixedCase{0.1235, 5, 3, "0.124"}, FixedCase{480.5505, 5, 3, "480.551"},
        FixedCase{0.25L, 2, 1, "0.3"}, FixedCase{0.15, 2, 1, "0.1"},
        FixedCase{1.0L / 3.0L, 5, 3, "0.333"}, FixedCase{2.0L / 3.0L, 5, 3, "0.667"},
        // The sign bit decides the sign, even where the digits are all zero.
        FixedCase{-0.0005L, 5, 3, "-0.001"}, FixedCase{-0.0004L, 5, 3, "-0.000"},
        FixedCase{-0.0L, 5, 3, "-0.000"}, FixedCase{0.0L, 5, 3, "0.000"},
        FixedCase{-0.0L, 2, 1, "-0.0"}, FixedCase{-1.5L, 5, 3, "-1.500"},
        // Carry through the whole digit string.
        FixedCase{9.9996L, 5, 3, "10.000"}, FixedCase{99.99951L, 5, 3, "100.000"},
        FixedCase{-999.9999L, 5, 3, "-1000.000"}, FixedCase{9.96L, 2, 1, "10.0"},
        // Magnitudes from 1e-4 to 1e6 and beyond.
        FixedCase{1e-4L, 5, 3, "0.000"}, FixedCase{0.0005L, 5, 3, "0.001"},
        FixedCase{1e-30L, 5, 3, "0.000"}, FixedCase{0.001L, 5, 3, "0.001"},
        FixedCase{12.5L, 5, 3, "12.500"}, FixedCase{15.9999L, 5, 3, "16.000"},
        FixedCase{16.0L, 5, 3, "16.000"}, FixedCase{1e6L, 5, 3, "1000000.000"},
        FixedCase{123456.789L, 5, 3, "123456.789"},
        FixedCase{4294967295.0L, 5, 3, "4294967295.000"},
        FixedCase{1e20L, 5, 3, "100000000000000000000.000"},
        FixedCase{0x1p70L, 5, 3, "1180591620717411300000.000"},
        // Widths: blanks on the left only where the text is shorter.
        FixedCase{1.5L, 8, 3, "   1.500"}, FixedCase{-1.5L, 8, 3, "  -1.500"},
        FixedCase{1.5L, 0, 3, "1.500"},
        // Non-finite values and the scientific form for magnitudes of 2^120 and more.
        FixedCase{kNaN, 5, 3, "NAN"}, FixedCase{-kNaN, 5, 3, "NAN"}, FixedCase{kInf, 5, 3, "INF"},
        FixedCase{-kInf, 5, 3, "-INF"}, FixedCase{kNaN, 8, 3, "NAN"},
        FixedCase{0x1p120L, 5, 3, "1.329E+36"}, FixedCase{-1e38L, 5, 3, "-1.000E+38"},
        FixedCase{9.9999e37L, 5, 3, "1.000E+38"}));

struct ScaledCase {
    std::int64_t sample;
    bool inThousands;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const ScaledCase& c) {
    return os << c.sample << (c.inThousands ? " / 1000" : "");
}

class ScaledIntegerTest : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ScaledIntegerTest, PrintsExactDecimal) {
    const ScaledCase& c = GetParam();
    std::string text;
    appendScaledInteger(text, c.sample, c.inThousands);
    EXPECT_EQ(text, c.expected);
    // The same text as the general format of the quotient.
    const long double divisor = c.inThousands ? 1000.0L : 1.0L;
    EXPECT_EQ(text, formatFixed(static_cast<long double>(c.sample) / divisor, 5, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScaledIntegerTest,
    ::testing::Values(ScaledCase{812, false, "812.000"}, ScaledCase{0, false, "0.000"},
                      ScaledCase{-1, false, "-1.000"}, ScaledCase{65535, false, "65535.000"},
                      ScaledCase{1101, true, "1.101"}, ScaledCase{800, true, "0.800"},
                      ScaledCase{0, true, "0.000"}, ScaledCase{-5, true, "-0.005"},
                      ScaledCase{-1000, true, "-1.000"}, ScaledCase{999, true, "0.999"},
                      ScaledCase{4294967295LL, true, "4294967.295"},
                      ScaledCase{-2147483648LL, true, "-2147483.648"},
                      ScaledCase{-2147483648LL, false, "-2147483648.000"}));

// Every 32-bit sample gives the same text through the integer path as through the general one.
TEST(ScaledInteger, AgreesWithGeneralFormatOnSampledRange) {
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<std::int64_t> any(-2147483648LL, 4294967295LL);
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t sample = i < 5000 ? i - 2500 : any(random);
        for (const bool thousands : {false, true}) {
            std::string fast;
            appendScaledInteger(fast, sample, thousands);
            const long double divisor = thousands ? 1000.0L : 1.0L;
            ASSERT_EQ(fast, formatFixed(static_cast<long double>(sample) / divisor, 5, 3))
                << sample << (thousands ? " / 1000" : "");
        }
    }
}

}  // namespace
