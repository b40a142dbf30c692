#pragma once

#include <cstdio>
#include <string_view>

namespace quenlix {

// Writes UTF-8 text to standard output or error: to a pipe or file as it is, to a Windows
// console as wide characters, since the console shows bytes in its own code page (850 on a German
// Windows), where every "ä" of the reasons would come out garbled.
void writeText(std::FILE* stream, std::string_view text);

}  // namespace quenlix
