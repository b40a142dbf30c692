#pragma once

// The digits of whole numbers and of thousandths, written straight into the caller's buffer:
// the pieces that the number format (FixedFormat.cpp) and the cell writers (CellFormat.h) share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quenlix {

// Room the text of writeScaledIntegerCell needs at most.
inline constexpr std::size_t kMaxIntegerCellText = 32;

namespace detail {

// "000" to "999", three characters each, and two spare bytes so that three can be copied from
// any digit on.
inline constexpr std::array<char, 3002> kThreeDigits = [] {
    std::array<char, 3002> digits{};
    for (int v = 0; v < 1000; ++v) {
        digits[static_cast<std::size_t>(3 * v)] = static_cast<char>('0' + v / 100);
        digits[static_cast<std::size_t>(3 * v + 1)] = static_cast<char>('0' + v / 10 % 10);
        digits[static_cast<std::size_t>(3 * v + 2)] = static_cast<char>('0' + v % 10);
    }
    return digits;
}();

inline const char* threeDigits(std::uint64_t below1000) {
    return kThreeDigits.data() + 3 * below1000;
}

// The digits of v < 1000 without leading zeros. Always stores three bytes: the ones past the
// digits are overwritten by whatever the caller writes next.
inline char* writeBelowThousand(char* out, std::uint64_t v) {
    const int length = v >= 100 ? 3 : v >= 10 ? 2 : 1;
    std::memcpy(out, threeDigits(v) + (3 - length), 3);
    return out + length;
}

}  // namespace detail

// The digits of v, without leading zeros ("0" for 0). Fixed-size copies only: `out` needs room
// for 24 characters whatever the length of the text.
inline char* writeUnsignedDigits(char* out, std::uint64_t v) {
    if (v < 1000) {
        return detail::writeBelowThousand(out, v);
    }
    int groups = 1;
    std::uint64_t leading = v / 1000;
    for (; leading >= 1000; leading /= 1000) {
        ++groups;
    }
    char* const end = detail::writeBelowThousand(out, leading) + 3 * groups;
    for (char* p = end; groups > 0; --groups) {
        const std::uint64_t upper = v / 1000;
        p -= 3;
        std::memcpy(p, detail::threeDigits(v - upper * 1000), 3);
        v = upper;
    }
    return end;
}

namespace detail {

// The digits of v < 1000 without leading zeros, in the low bytes of a little-endian word, and
// their count.
struct ShortDigits {
    std::uint64_t word;
    int length;
};

inline ShortDigits shortDigits(std::uint64_t v) {
    const int length = v >= 100 ? 3 : v >= 10 ? 2 : 1;
    std::uint32_t digits;
    std::memcpy(&digits, threeDigits(v), 4);
    digits >>= 8 * (3 - length);
    return {digits & ((std::uint32_t{1} << (8 * length)) - 1), length};
}

inline std::uint64_t threeDigitsWord(std::uint64_t below1000) {
    std::uint32_t digits;
    std::memcpy(&digits, threeDigits(below1000), 4);
    return digits & 0xffffff;
}

}  // namespace detail

namespace detail {
// thousandths / 1000 with three decimals, for a million and above.
inline char* writeLongThousandths(char* out, std::uint64_t thousandths) {
    out = writeUnsignedDigits(out, thousandths / 1000);
    *out++ = '.';
    std::memcpy(out, threeDigits(thousandths % 1000), 3);
    return out + 3;
}
}  // namespace detail

// thousandths / 1000 with three decimals. Below a million, which is every sample of up to 16
// bits, the whole text is put together in one word and stored at once. That path is forced
// inline: the float cells call it for every sample, and as a call it costs them about half
// their time (bench/README.md: thousandths inline); the rare longer text goes out of line.
[[gnu::always_inline]] inline char* writeThousandths(char* out, std::uint64_t thousandths) {
    if (thousandths >= 1000000) [[unlikely]] {
        return detail::writeLongThousandths(out, thousandths);
    }
    const std::uint64_t whole = thousandths / 1000;
    const std::uint64_t fraction = thousandths - whole * 1000;
    const detail::ShortDigits lead = detail::shortDigits(whole);
    const std::uint64_t text = lead.word | std::uint64_t{'.'} << (8 * lead.length) |
                               detail::threeDigitsWord(fraction) << (8 * lead.length + 8);
    std::memcpy(out, &text, 8);
    return out + lead.length + 4;
}

// The text of appendScaledInteger; at most kMaxIntegerCellText characters.
inline char* writeScaledIntegerCell(char* out, std::int64_t value, bool inThousands) {
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = ~magnitude + 1;  // also right for the most negative value
    }
    if (inThousands) {
        return writeThousandths(out, magnitude);
    }
    if (magnitude < 1000) {
        const detail::ShortDigits digits = detail::shortDigits(magnitude);
        const std::uint64_t text = digits.word | std::uint64_t{0x3030302e} << (8 * digits.length);
        std::memcpy(out, &text, 8);
        return out + digits.length + 4;
    }
    out = writeUnsignedDigits(out, magnitude);
    std::memcpy(out, ".000", 4);
    return out + 4;
}

}  // namespace quenlix
