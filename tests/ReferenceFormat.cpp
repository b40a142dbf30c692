#include "ReferenceFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quenlix::reference {

namespace {

constexpr int kSignificantDigits = 18;
constexpr long double kScientificFrom = 0x1p120L;  // about 1.33e36

// 10^e rounded once to the nearest long double, by the run-time library's decimal conversion
// (not by its pow, which is not correctly rounded everywhere).
long double tenToThe(int e) {
    return std::strtold(("1e" + std::to_string(e)).c_str(), nullptr);
}

void padLeft(std::string& out, std::size_t textLength, int width) {
    if (width > 0 && textLength < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - textLength, ' ');
    }
}

void appendPadded(std::string& out, const std::string& text, int width) {
    padLeft(out, text.size(), width);
    out += text;
}

// The decimal digits of a magnitude m (finite, below 2^120): the digit string and how many of
// its leading digits form the integer part.
struct DigitString {
    std::string digits;
    int integerDigits = 1;
};

DigitString significantDigits(long double m) {
    int exponent = 0;
    if (m >= 10.0L) {
        // floor(log10(2)) is approximated as 19728 / 65536; the loop leaves m in [1, 16).
        for (;;) {
            const int binaryExponent = std::ilogb(m);
            const int step = (binaryExponent * 19728) / 65536;
            if (step == 0) {
                break;
            }
            exponent += step;
            m /= tenToThe(step);
        }
    }
    // Ties to even: the default rounding mode.
    const auto n = static_cast<std::uint64_t>(std::nearbyint(m * 1e17L));
    constexpr std::uint64_t kTenPow18 = 1000000000000000000ULL;

    DigitString result;
    std::uint64_t rest = n;
    if (n >= kTenPow18) {
        rest = n - kTenPow18;
        result.integerDigits = exponent + 2;
    } else {
        result.integerDigits = exponent + 1;
    }
    result.digits.assign(kSignificantDigits, '0');
    for (int i = kSignificantDigits - 1; i >= 0 && rest != 0; --i) {
        result.digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    if (n >= kTenPow18) {
        result.digits.insert(result.digits.begin(), '1');
    }
    return result;
}

// Keeps `kept` digits, rounding half up on the first dropped digit; a carry out of the first
// digit adds a digit in front (9.9996 -> 10.000). Returns true when that happened.
bool roundHalfUp(std::string& digits, std::size_t kept) {
    if (digits.size() < kept) {
        digits.append(kept - digits.size(), '0');
        return false;
    }
    const bool up = digits.size() > kept && digits[kept] >= '5';
    digits.resize(kept);
    if (!up) {
        return false;
    }
    for (std::size_t i = kept; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

std::string fixedText(bool negative, long double m, int decimals) {
    DigitString ds = significantDigits(m);
    const std::size_t integerDigits = static_cast<std::size_t>(ds.integerDigits);
    const std::size_t kept = integerDigits + static_cast<std::size_t>(decimals);
    const bool grew = roundHalfUp(ds.digits, kept);
    const std::size_t integerLength = integerDigits + (grew ? 1 : 0);

    std::string text;
    if (negative) {
        text += '-';
    }
    text.append(ds.digits, 0, integerLength);
    if (decimals > 0) {
        text += '.';
        text.append(ds.digits, integerLength, std::string::npos);
    }
    return text;
}

// d.ddd...E+XX with `decimals` decimals in the mantissa.
std::string scientificText(bool negative, long double m, int decimals) {
    int exponent = 0;
    while (m >= 10.0L) {
        const int step = std::max(1, (std::ilogb(m) * 19728) / 65536);
        exponent += step;
        m /= step <= 35 ? tenToThe(step) : std::pow(10.0L, static_cast<long double>(step));
    }
    std::string mantissa = fixedText(negative, m, decimals);
    // Rounding may carry the mantissa to 10.
    const std::size_t digitsStart = negative ? 1 : 0;
    if (mantissa.compare(digitsStart, 2, "10") == 0) {
        mantissa = fixedText(negative, 1.0L, decimals);
        ++exponent;
    }
    return mantissa + "E+" + (exponent < 10 ? "0" : "") + std::to_string(exponent);
}

}  // namespace

std::string formatFixed(long double value, int width, int decimals) {
    if (std::isnan(value)) {
        return "NAN";
    }
    const bool negative = std::signbit(value);
    if (std::isinf(value)) {
        return negative ? "-INF" : "INF";
    }
    const long double m = std::fabs(value);
    std::string out;
    appendPadded(out,
                 m >= kScientificFrom ? scientificText(negative, m, decimals)
                                      : fixedText(negative, m, decimals),
                 width);
    return out;
}

}  // namespace quenlix::reference
