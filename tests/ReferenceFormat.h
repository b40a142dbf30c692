#pragma once

#include <string>

namespace quenlix::reference {

// The table's number format done the plain way, step by step as the format is defined: 80-bit
// extended arithmetic, 18 significant digits in a digit string, then half up at the last printed
// decimal. Slow and obviously right; the fast formatter of convert/ is checked against it.
// Same contract as quenlix::formatFixed: NaN prints "NAN", infinities "INF" and "-INF", and
// magnitudes of 2^120 and more print in scientific notation.
std::string formatFixed(long double value, int width, int decimals);

}  // namespace quenlix::reference
