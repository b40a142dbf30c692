/*
 * Passes the bytes through unchanged, so the text may hold NULs.
 */
#include <cstdio>

#include "ConsoleText.h"

namespace quenlix {

void writeText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace quenlix
