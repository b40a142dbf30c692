#pragma once

// The table's work in 16-byte registers, each step beside its scalar twin, which gives the same
// result a value at a time: the twin is what a processor without those registers runs, and what
// the tests hold the register steps to. Every use of the processor's vector instructions is here.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenlix::registers {

#if defined(__SSE2__)
inline constexpr bool kInRegisters = true;
#else
inline constexpr bool kInRegisters = false;
#endif

// Samples per 16-byte register, for the sample widths a block is turned around in; 0 for others.
template <typename Sample>
inline constexpr std::size_t kLanes = sizeof(Sample) == 2 || sizeof(Sample) == 4
                                          ? 16 / sizeof(Sample)
                                          : 0;

// A square block of samples turned around: kLanes runs' kLanes neighbouring samples, run k's
// starting at `from + at[k]` (unaligned), become kLanes rows, row m at `to + m * stride` holding
// sample m of every run in run order.
template <typename Sample>
void transposeBlockScalar(const std::uint8_t* from, const std::size_t* at, Sample* to,
                          std::size_t stride) {
    static_assert(kLanes<Sample> != 0);
    for (std::size_t k = 0; k < kLanes<Sample>; ++k) {
        for (std::size_t m = 0; m < kLanes<Sample>; ++m) {
            std::memcpy(to + m * stride + k, from + at[k] + m * sizeof(Sample), sizeof(Sample));
        }
    }
}

// Float magnitudes below this, the bits of 65535.5f, round to a whole number of 0 to 65535.
inline constexpr std::uint32_t kBelowLastHalf = 0x477fff80;

// The magnitude with the bits `magnitudeBits` (a float's without its sign) rounded half up to a
// whole number of 0 to 65535 in `whole`; false where it lies beyond, is not a number, or is an
// exact half, where rounding through double may differ from the number format's.
//
// The magnitude a is rounded in double precision: a + 0.5 is exact for a from 0.5 on (a float's
// 24 bits and the half fit 53 bits), and below 0.5 it stays below 1, so truncating it rounds a
// half up. An exact half makes a + 0.5 a whole number: that is the one case left out.
[[gnu::always_inline]] inline bool roundedMagnitude(std::uint32_t magnitudeBits,
                                                    std::uint16_t& whole) {
    if (magnitudeBits >= kBelowLastHalf) [[unlikely]] {
        return false;
    }
    const double halfUp = static_cast<double>(std::bit_cast<float>(magnitudeBits)) + 0.5;
    const auto truncated = static_cast<std::uint32_t>(static_cast<std::int32_t>(halfUp));
    whole = static_cast<std::uint16_t>(truncated);
    return static_cast<double>(truncated) != halfUp;
}

// The rounding of roundedMagnitude for four samples: once all four round, `take(whole,
// negative)` for each in order, `negative` being its sign bit (-0 included); false, and no call,
// when any of them is left out.
template <typename Take>
[[gnu::always_inline]] inline bool forFourMagnitudesScalar(const float* run, Take&& take) {
    std::uint16_t whole[4];
    for (int k = 0; k < 4; ++k) {
        if (!roundedMagnitude(std::bit_cast<std::uint32_t>(run[k]) & 0x7fffffff, whole[k])) {
            return false;
        }
    }
    for (int k = 0; k < 4; ++k) {
        take(whole[k], std::signbit(run[k]));
    }
    return true;
}

#if defined(__SSE2__)
// Eight runs' eight neighbouring 16-bit samples, one register per run, turned into eight rows
// of eight runs: three rounds of interleaving, 16-, 32- and 64-bit.
inline void transposeEightBy16(__m128i v[8]) {
    __m128i a[8];
    __m128i b[8];
    for (int k = 0; k < 8; k += 2) {
        a[k] = _mm_unpacklo_epi16(v[k], v[k + 1]);
        a[k + 1] = _mm_unpackhi_epi16(v[k], v[k + 1]);
    }
    for (int k = 0; k < 8; k += 4) {
        b[k] = _mm_unpacklo_epi32(a[k], a[k + 2]);
        b[k + 1] = _mm_unpackhi_epi32(a[k], a[k + 2]);
        b[k + 2] = _mm_unpacklo_epi32(a[k + 1], a[k + 3]);
        b[k + 3] = _mm_unpackhi_epi32(a[k + 1], a[k + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        v[2 * k] = _mm_unpacklo_epi64(b[k], b[k + 4]);
        v[2 * k + 1] = _mm_unpackhi_epi64(b[k], b[k + 4]);
    }
}

// The same for four runs' four neighbouring 32-bit samples.
inline void transposeFourBy32(__m128i v[4]) {
    const __m128i a0 = _mm_unpacklo_epi32(v[0], v[1]);
    const __m128i a1 = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i a3 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(a0, a2);
    v[1] = _mm_unpackhi_epi64(a0, a2);
    v[2] = _mm_unpacklo_epi64(a1, a3);
    v[3] = _mm_unpackhi_epi64(a1, a3);
}

// transposeBlockScalar in registers: a register loaded per run, turned around, stored per row.
template <typename Sample>
[[gnu::always_inline]] inline void transposeBlock(const std::uint8_t* from, const std::size_t* at,
                                                  Sample* to, std::size_t stride) {
    constexpr std::size_t lanes = kLanes<Sample>;
    static_assert(lanes != 0);
    __m128i v[lanes];
    for (std::size_t k = 0; k < lanes; ++k) {
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at[k]));
    }
    if constexpr (lanes == 8) {
        transposeEightBy16(v);
    } else {
        transposeFourBy32(v);
    }
    for (std::size_t k = 0; k < lanes; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k * stride), v[k]);
    }
}

// forFourMagnitudesScalar side by side in registers. Samples out of range are rounded as 0
// meanwhile, so that no lane converts a NaN or a value beyond 32 bits. (Taking the float's bits
// apart, as the general cell does, costs about 30 instructions per cell against 8.)
template <typename Take>
[[gnu::always_inline]] inline bool forFourMagnitudes(const float* run, Take&& take) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run));
    const __m128i magnitudes = _mm_and_si128(bits, _mm_set1_epi32(0x7fffffff));
    const __m128i inRange =
        _mm_cmplt_epi32(magnitudes, _mm_set1_epi32(static_cast<std::int32_t>(kBelowLastHalf)));
    const __m128 inRangeMagnitudes = _mm_castsi128_ps(_mm_and_si128(magnitudes, inRange));
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d halfUpLow = _mm_add_pd(_mm_cvtps_pd(inRangeMagnitudes), half);
    const __m128d halfUpHigh =
        _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(inRangeMagnitudes, inRangeMagnitudes)), half);
    const __m128i wholeLow = _mm_cvttpd_epi32(halfUpLow);
    const __m128i wholeHigh = _mm_cvttpd_epi32(halfUpHigh);
    const int halves = _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(wholeLow), halfUpLow)) |
                       _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(wholeHigh), halfUpHigh)) << 2;
    if (_mm_movemask_ps(_mm_castsi128_ps(inRange)) != 0xf || halves != 0) [[unlikely]] {
        return false;
    }
    const __m128i wholes = _mm_unpacklo_epi64(wholeLow, wholeHigh);
    const int signs = _mm_movemask_ps(_mm_castsi128_ps(bits));
    take(static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 0)), (signs & 1) != 0);
    take(static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 2)), (signs & 2) != 0);
    take(static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 4)), (signs & 4) != 0);
    take(static_cast<std::uint16_t>(_mm_extract_epi16(wholes, 6)), (signs & 8) != 0);
    return true;
}
#else
template <typename Sample>
inline void transposeBlock(const std::uint8_t* from, const std::size_t* at, Sample* to,
                           std::size_t stride) {
    transposeBlockScalar(from, at, to, stride);
}

template <typename Take>
inline bool forFourMagnitudes(const float* run, Take&& take) {
    return forFourMagnitudesScalar(run, take);
}
#endif

}  // namespace quenlix::registers
