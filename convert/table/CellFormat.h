#pragma once

// The cells of a table, written straight into the caller's buffer: the text of
// appendFixed(value, 5, 3) and of appendScaledInteger. These run once per cell, so they are
// inline and work on integers; the rare value that integer arithmetic cannot settle goes the
// way of the number format itself (FixedFormat.cpp).

#include <array>
#include <cstdint>
#include <cstring>

#include "axis/ExtendedPrecision.h"
#include "table/DecimalDigits.h"
#include "table/FixedFormat.h"

namespace quenlix {

// Room a cell's text needs at most.
inline constexpr std::size_t kMaxCellText = kMaxFixedText;

namespace detail {

__extension__ typedef unsigned __int128 UInt128;

// The 80-bit extended value's fields: the significand with its explicit leading bit, and the
// sign bit over the biased binary exponent.
struct ExtendedBits {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
};

inline ExtendedBits extendedBits(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    ExtendedBits bits;
    std::memcpy(&bits.significand, bytes, 8);
    std::memcpy(&bits.signAndExponent, bytes + 8, 2);
    return bits;
}

// For v below 1000: a TAB, the digits of v and ".", in the low bytes of `text`, and their count.
struct TabbedLead {
    std::uint64_t text;
    std::uint64_t length;
};

inline constexpr std::array<TabbedLead, 1000> kTabbedLeads = [] {
    std::array<TabbedLead, 1000> leads{};
    for (std::uint64_t v = 0; v < 1000; ++v) {
        const std::uint64_t digits = v >= 100 ? 3 : v >= 10 ? 2 : 1;
        std::uint64_t text = '\t';
        for (std::uint64_t i = 0, rest = v; i < digits; ++i, rest /= 10) {
            text |= ('0' + rest % 10) << (8 * (digits - i));
        }
        leads[v] = {text | std::uint64_t{'.'} << (8 * (digits + 1)), digits + 2};
    }
    return leads;
}();

// A TAB and whole "." three decimals, whole below 1000, stored as one word.
inline char* writeTabbedShort(char* out, std::uint64_t whole, std::uint64_t decimalsWord) {
    const TabbedLead lead = kTabbedLeads[whole];
    const std::uint64_t text = lead.text | decimalsWord << (8 * lead.length);
    std::memcpy(out, &text, 8);
    return out + lead.length + 3;
}

}  // namespace detail

// A TAB followed by the text of writeScaledIntegerCell. Samples of up to 16 bits take one table
// look-up and one store.
namespace detail {
// writeScaledIntegerCell for the integer cells' rare values, kept out of their inlined loops.
[[gnu::noinline]] inline char* writeScaledIntegerCellOutOfLine(char* out, std::int64_t value,
                                                               bool inThousands) {
    return writeScaledIntegerCell(out, value, inThousands);
}
}  // namespace detail

// Forced inline, its rare cells out of line: as a call it costs a batch of small int32 files
// a measurable part of its time (bench/README.md: integer cells inline).
[[gnu::always_inline]] inline char* writeTabbedScaledIntegerCell(char* out, std::int64_t value,
                                                                 bool inThousands) {
    if (inThousands && value >= 0 && value < 1000000) {
        const auto whole = static_cast<std::uint64_t>(value) / 1000;
        return detail::writeTabbedShort(
            out, whole, detail::threeDigitsWord(static_cast<std::uint64_t>(value) - whole * 1000));
    }
    if (!inThousands && value >= 0 && value < 1000) {
        return detail::writeTabbedShort(out, static_cast<std::uint64_t>(value), 0x303030);
    }
    *out++ = '\t';
    return detail::writeScaledIntegerCellOutOfLine(out, value, inThousands);
}

// The text of appendFixed(value, 5, 3); at most kMaxCellText characters.
//
// That format takes the value to 18 significant digits and rounds those half up at the third
// decimal. Where the value lies clearly off a rounding boundary, the 18-digit detour cannot
// change the outcome and the result is the value itself rounded half up, which integer
// arithmetic on the significand gives exactly. "Clearly" has a margin: the 18-digit value
// differs from the exact one by at most 0.76 * 10^(E-17), E the decimal exponent (half a unit
// of the last digit, plus three roundings of 2^-64 relative in the divisions by powers of ten
// and the multiplication by 10^17). In thousandths that is below 1e-14 * (1 + m); the margin
// below is over ten times that. Values within it, at or above 2^32, NaN and the infinities
// take the format's own path.
inline char* writeFixedCell(char* out, long double value) {
    using detail::UInt128;
    const detail::ExtendedBits bits = detail::extendedBits(value);
    const bool negative = (bits.signAndExponent & 0x8000) != 0;
    const int binaryExponent = (bits.signAndExponent & 0x7fff) - 16383;
    if (binaryExponent < -12) {
        // Below 2^-12 (about 0.00024), zero and subnormals included: the text is 0.000.
        *out = '-';
        out += negative ? 1 : 0;
        std::memcpy(out, "0.000", 5);
        return out + 5;
    }
    if (binaryExponent >= 32) {
        return writeFixed(out, value, 5, 3);  // the number format's own way
    }
    // m * 1000 = significand * 1000 / 2^fractionBits, with 32 <= fractionBits <= 75.
    const int fractionBits = 63 - binaryExponent;
    const UInt128 scaled = static_cast<UInt128>(bits.significand) * 1000;
    const UInt128 one = static_cast<UInt128>(1) << fractionBits;
    const UInt128 fraction = scaled & (one - 1);
    const UInt128 half = one >> 1;
    // The margin in units of 2^-fractionBits thousandths: (2^(e-42) + 2^-43) * 2^fractionBits,
    // at least (m + 1) * 1.1e-13.
    const UInt128 margin = (static_cast<UInt128>(1) << 21) +
                           (binaryExponent < 20 ? static_cast<UInt128>(1) << (20 - binaryExponent)
                                                : static_cast<UInt128>(1));
    const bool up = fraction > half;
    if ((up ? fraction - half : half - fraction) <= margin) {
        return writeFixed(out, value, 5, 3);  // the number format's own way
    }
    *out = '-';
    out += negative ? 1 : 0;
    return writeThousandths(out, static_cast<std::uint64_t>(scaled >> fractionBits) + (up ? 1 : 0));
}

namespace detail {
// writeFixedCell for the float cells' rare values, kept out of their inlined loops.
[[gnu::noinline]] inline char* writeFixedCellOutOfLine(char* out, long double value) {
    return writeFixedCell(out, value);
}
}  // namespace detail

// The text of appendFixed(sample / 1000.0L, 5, 3) for a float sample, the long double quotient
// included. The quotient times 1000 is the sample within a relative 2^-64, and the format's
// 18-digit detour adds at most 1e-14 * (1 + m) thousandths (see writeFixedCell). A float from
// 0.5 to 2^23 that is not a whole number plus a half lies at least 2^-24 of its own size away
// from such a half, one below 0.5 at least 2^-25 away from 0.5, and one from 2^23 up is a whole
// number: far more than both errors, so the text is the sample rounded to a whole number, in
// thousandths. Exact halves, samples from 2^32 on, NaN and the infinities go the general way.
namespace detail {

// The magnitude of a float sample (its bits without the sign) rounded to a whole number, as
// writeFloatThousandthsCell takes it, into `whole`; false for the values it leaves to the
// general way: exact halves, 2^32 and above, NaN and the infinities.
[[gnu::always_inline]] inline bool roundFloatMagnitude(std::uint32_t magnitudeBits,
                                                       std::uint64_t& whole) {
    const int biasedExponent = static_cast<int>(magnitudeBits >> 23);
    whole = 0;
    if (biasedExponent >= 127 + 32) {
        return false;
    }
    if (biasedExponent >= 127 - 1) {  // 0.5 and above
        const std::uint64_t significand = (magnitudeBits & 0x7fffff) | 0x800000;
        const int shift = 150 - biasedExponent;  // the sample is significand / 2^shift
        if (shift <= 0) {
            whole = significand << -shift;
        } else {
            const std::uint64_t fraction = significand & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (fraction == half) {
                return false;
            }
            whole = (significand >> shift) + (fraction > half ? 1 : 0);
        }
    }
    return true;
}

}  // namespace detail

[[gnu::always_inline]] inline char* writeFloatThousandthsCell(char* out, float sample) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    std::uint64_t whole;
    if (!detail::roundFloatMagnitude(bits & 0x7fffffff, whole)) {
        return detail::writeFixedCellOutOfLine(out, static_cast<double>(sample) / 1000.0L);
    }
    *out = '-';
    out += bits >> 31;
    return writeThousandths(out, whole);
}

// The text of appendFixed(sample, 5, 3) for a float sample. The sample times 1000 has at most
// 34 significant bits, so it is exact in 64-bit integers, and its distance to the nearest
// rounding boundary, unless it lies on one, is at least one unit of its last bit: far more
// than the 1e-14 * (1 + m) thousandths of the format's 18-digit detour (see writeFixedCell).
// Samples on a boundary, from 2^32 on, NaN and the infinities go the general way.
[[gnu::always_inline]] inline char* writeFloatCell(char* out, float sample) {
    std::uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const int biasedExponent = static_cast<int>(bits >> 23 & 0xff);
    if (biasedExponent >= 127 + 32) {
        return detail::writeFixedCellOutOfLine(out, static_cast<double>(sample));
    }
    std::uint64_t thousandths = 0;
    if (biasedExponent >= 127 - 12) {  // below 2^-12 the text is 0.000
        const std::uint64_t scaled = ((bits & 0x7fffff) | 0x800000) * std::uint64_t{1000};
        const int shift = 150 - biasedExponent;  // 1000 x the sample is scaled / 2^shift
        if (shift <= 0) {
            thousandths = scaled << -shift;
        } else {
            const std::uint64_t fraction = scaled & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            if (fraction == half) {
                return detail::writeFixedCellOutOfLine(out, static_cast<double>(sample));
            }
            thousandths = (scaled >> shift) + (fraction > half ? 1 : 0);
        }
    }
    *out = '-';
    out += negative ? 1 : 0;
    return writeThousandths(out, thousandths);
}

}  // namespace quenlix
