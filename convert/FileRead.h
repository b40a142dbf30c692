#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Reading an open file by position, for the readers of its parts (footer, samples). Each leaves
// the file's position as it found it.
namespace quenlix {

// The file's size in bytes; 0 when it cannot be told.
std::uint64_t fileSize(std::FILE* file);

// The bytes from the current position to the end of the file; 0 when they cannot be told.
std::size_t bytesLeft(std::FILE* file);

// The `size` bytes from `offset` on; empty when the file does not supply them all.
std::string readBytesAt(std::FILE* file, std::uint64_t offset, std::size_t size);

}  // namespace quenlix
