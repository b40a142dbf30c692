#include "table/FixedFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "axis/ExtendedPrecision.h"
#include "table/DecimalDigits.h"

namespace quenlix {

namespace {

constexpr int kSignificantDigits = 18;
constexpr std::uint64_t kTenPow18 = 1000000000000000000ULL;
constexpr long double kScientificFrom = 0x1p120L;  // about 1.33e36
// Below 2^120 the binary exponent is at most 119, so one step of the exponent loop is at most
// 119 * 19728 / 65536 = 35.
constexpr int kLargestFixedStep = 35;

// 10^0 .. 10^35 rounded once to the nearest long double, as the compiler converts the literals.
// These are the divisors of the exponent loop, so they must be the same bits on every platform:
// glibc's powl gives exactly these values, but MinGW-w64's is an ulp off from 10^33 on, which
// changes a digit of large values.
constexpr std::array<long double, kLargestFixedStep + 1> kPowersOfTen{
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L,
    1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L,
    1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L, 1e32L, 1e33L, 1e34L, 1e35L};

// Larger steps come only from the scientific notation of magnitudes beyond any calibration or
// sample; those go through the run-time library's pow.
long double powerOfTen(int e) {
    return e <= kLargestFixedStep ? kPowersOfTen[static_cast<std::size_t>(e)]
                                  : std::pow(10.0L, static_cast<long double>(e));
}

// floor(log10(2)) approximated as 19728 / 65536, applied to the binary exponent of m.
int decimalStep(long double m) {
    return (std::ilogb(m) * 19728) / 65536;
}

// The decimal digits of a magnitude m (finite, below 2^120), and how many of the leading ones
// form the integer part. Room for a carry out of the first digit and for zeros appended up to
// the last decimal: at most 37 integer digits, the carry and kMaxDecimals decimals.
struct DigitString {
    char digits[40 + kMaxDecimals];
    int count = 0;
    int integerDigits = 1;
};

DigitString significantDigits(long double m) {
    int exponent = 0;
    if (m >= 10.0L) {
        // The loop leaves m in [1, 16).
        for (int step; (step = decimalStep(m)) != 0;) {
            exponent += step;
            m /= powerOfTen(step);
        }
    }
    // Ties to even: the default rounding mode.
    const auto n = static_cast<std::uint64_t>(std::nearbyint(m * 1e17L));
    DigitString result;
    const bool extraOne = n >= kTenPow18;
    std::uint64_t rest = extraOne ? n - kTenPow18 : n;
    if (extraOne) {
        result.digits[0] = '1';
    }
    result.count = kSignificantDigits + (extraOne ? 1 : 0);
    result.integerDigits = exponent + 1 + (extraOne ? 1 : 0);
    for (int i = result.count - 1; i >= (extraOne ? 1 : 0); --i) {
        result.digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    return result;
}

// Keeps `kept` digits, rounding half up on the first dropped digit; a carry out of the first
// digit adds a digit in front (9.9996 -> 10.000). Returns true when that happened.
bool roundHalfUp(DigitString& ds, int kept) {
    if (ds.count < kept) {
        std::fill(ds.digits + ds.count, ds.digits + kept, '0');
        ds.count = kept;
        return false;
    }
    const bool up = ds.count > kept && ds.digits[kept] >= '5';
    ds.count = kept;
    if (!up) {
        return false;
    }
    for (int i = kept - 1; i >= 0; --i) {
        if (ds.digits[i] != '9') {
            ++ds.digits[i];
            return false;
        }
        ds.digits[i] = '0';
    }
    std::memmove(ds.digits + 1, ds.digits, static_cast<std::size_t>(kept));
    ds.digits[0] = '1';
    ++ds.count;
    return true;
}

char* fixedText(char* out, bool negative, long double m, int decimals) {
    DigitString ds = significantDigits(m);
    const bool grew = roundHalfUp(ds, ds.integerDigits + decimals);
    const int integerLength = ds.integerDigits + (grew ? 1 : 0);
    if (negative) {
        *out++ = '-';
    }
    out = std::copy(ds.digits, ds.digits + integerLength, out);
    if (decimals > 0) {
        *out++ = '.';
        out = std::copy(ds.digits + integerLength, ds.digits + ds.count, out);
    }
    return out;
}

// d.ddd...E+XX with `decimals` decimals in the mantissa.
char* scientificText(char* out, bool negative, long double m, int decimals) {
    int exponent = 0;
    while (m >= 10.0L) {
        const int step = std::max(1, decimalStep(m));
        exponent += step;
        m /= powerOfTen(step);
    }
    char* end = fixedText(out, negative, m, decimals);
    // Rounding may carry the mantissa to 10.
    const char* digits = out + (negative ? 1 : 0);
    if (end - digits >= 2 && digits[0] == '1' && digits[1] == '0') {
        end = fixedText(out, negative, 1.0L, decimals);
        ++exponent;
    }
    *end++ = 'E';
    *end++ = '+';
    if (exponent < 10) {
        *end++ = '0';
    }
    return writeUnsignedDigits(end, static_cast<std::uint64_t>(exponent));
}

char* writeName(char* out, const char* name) {
    const std::size_t length = std::strlen(name);
    std::memcpy(out, name, length);
    return out + length;
}

}  // namespace

char* writeFixed(char* out, long double value, int width, int decimals) {
    // Non-finite values get their bare names, whatever the width: a reader of the table
    // recognises "NAN" more easily than a padded "  NAN".
    if (std::isnan(value)) {
        return writeName(out, "NAN");
    }
    const bool negative = std::signbit(value);
    if (std::isinf(value)) {
        return writeName(out, negative ? "-INF" : "INF");
    }
    const long double m = std::fabs(value);
    char text[kMaxFixedText];
    const char* end = m >= kScientificFrom ? scientificText(text, negative, m, decimals)
                                           : fixedText(text, negative, m, decimals);
    const auto length = static_cast<std::size_t>(end - text);
    if (width > 0 && length < static_cast<std::size_t>(width)) {
        out = std::fill_n(out, static_cast<std::size_t>(width) - length, ' ');
    }
    return std::copy(static_cast<const char*>(text), end, out);
}

void appendFixed(std::string& out, long double value, int width, int decimals) {
    const std::size_t room = std::max<std::size_t>(kMaxFixedText, width > 0 ? width : 0);
    const std::size_t start = out.size();
    out.resize(start + room);
    char* end = writeFixed(out.data() + start, value, width, decimals);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string formatFixed(long double value, int width, int decimals) {
    std::string out;
    appendFixed(out, value, width, decimals);
    return out;
}

void appendScaledInteger(std::string& out, std::int64_t value, bool inThousands) {
    char text[kMaxIntegerCellText];
    out.append(text, writeScaledIntegerCell(text, value, inThousands));
}

}  // namespace quenlix
