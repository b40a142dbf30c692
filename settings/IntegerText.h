#pragma once

#include <QString>

namespace quenlix {

// Reads the integer at the start of a stored text the forgiving way older settings were written:
// leading blanks are skipped, an optional sign is taken, "$" or "0x" introduces hexadecimal
// digits, and reading stops at the first character that does not belong to the number, keeping
// what was read so far. A text without leading digits gives 0. A number too large for an int
// gives INT_MAX (INT_MIN when negative), which no list index can match.
int textToInt(const QString& text);

}  // namespace quenlix
