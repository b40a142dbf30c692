#pragma once

#include <cstdio>
#include <string>

#include "EntryNames.h"

namespace quenlix {

// The input of an entry is the file named base name + ".spe" in the entry's folder. Where file
// names are case-sensitive any case of that name will do: the exact name first, then the entry
// itself, then any other case variant (in name order). Returns an empty string when there is no
// such regular file.
std::string findInputFile(const std::string& entry, const EntryNames& names);

// Whether two names are the same but for the case of ASCII letters.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b);

// Opens a regular file for reading bytes; nullptr for anything else, also for a FIFO or device
// that takes the file's place meanwhile (which is neither read nor waited on).
std::FILE* openInputFile(const std::string& path);

// Whether a regular file is there: after a failed open, one that could not be read.
bool isRegularFileAt(const std::string& path);

}  // namespace quenlix
