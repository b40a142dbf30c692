#pragma once

#include <limits>

// The number format and the curve fit compute in the x87 80-bit extended type, and the cell
// writers read its bits: long double must have a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 80-bit extended type with a 64-bit significand (GCC "
              "or Clang on x86-64, MinGW-w64 on Windows)");
