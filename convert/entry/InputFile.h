#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "entry/EntryNames.h"
#include "platform/ByteSource.h"
#include "platform/FileSource.h"

namespace quenlix {

// The input of an entry is the file named base name + ".spe" in the entry's folder. Where file
// names are case-sensitive any case of that name will do: the exact name first, then the entry
// itself, then any other case variant (in name order). Returns an empty string when there is no
// such regular file.
std::string findInputFile(const std::string& entry, const EntryNames& names);

// Whether two names are the same but for the case of ASCII letters.
bool equalIgnoringAsciiCase(const std::string& a, const std::string& b);

// Opens a regular file for reading bytes; nothing for anything else, also for a FIFO or device
// that takes the file's place meanwhile (which is neither read nor waited on).
std::optional<platform::FileSource> openInputFile(const std::string& path);

// Opens the input as openInputFile does; one that fits into `buffer` is read whole into it with
// one read, closed again and served from there, a larger one from the file. Nothing where
// openInputFile gives nothing. The buffer must outlive what is served from it.
std::unique_ptr<ByteSource> openInput(const std::string& path, std::span<std::uint8_t> buffer);

// Whether a regular file is there: after a failed open, one that could not be read.
bool isRegularFileAt(const std::string& path);

}  // namespace quenlix
