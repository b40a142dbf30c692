#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenlix {

// The table's number format: at least `width` characters, blanks on the left, a sign when the
// value's sign bit is set, the integer digits, "." and exactly `decimals` decimals. The value is
// taken to 18 significant digits in 80-bit extended precision and then rounded half up at the
// last printed decimal, so a double just below a half can round up (0.1235 prints 0.124).
// NaN prints "NAN", infinities "INF" and "-INF", without blanks. Magnitudes of 2^120 and more,
// which no calibration or sample produces in practice, print in scientific notation (1.000E+38).
// `decimals` lies in 0..kMaxDecimals.
void appendFixed(std::string& out, long double value, int width, int decimals);
std::string formatFixed(long double value, int width, int decimals);

inline constexpr int kMaxDecimals = 20;
// The longest text writeFixed() produces beyond its width.
inline constexpr std::size_t kMaxFixedText = 64;

// The same text as appendFixed, written to `out`, which has room for
// max(width, kMaxFixedText) characters. Returns the end of the text.
char* writeFixed(char* out, long double value, int width, int decimals);

// The same text as appendFixed(value / divisor, 5, 3) for a whole-number sample, without
// floating point: the divisor is 1 or 1000, so the quotient always has an exact 3-decimal text.
void appendScaledInteger(std::string& out, std::int64_t value, bool inThousands);

}  // namespace quenlix
