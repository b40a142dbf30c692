#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "ByteSource.h"

namespace quenlix {

// Bytes a conversion writes for itself and reads back, by position: a file without a name
// (platform::ScratchFile) or, in tests, memory. Its size is the end of the furthest write.
class ScratchBytes : public ByteSource {
  public:
    // Writes all of `bytes` from `offset` on; false when they could not all be written (the
    // disk full, for instance): what the scratch holds there is then not to be used.
    virtual bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// Makes a scratch for about `bytes` bytes, or nothing where there is no room for it or it
// cannot be made; the conversion then does without.
using ScratchMaker = std::function<std::unique_ptr<ScratchBytes>(std::uint64_t bytes)>;

}  // namespace quenlix
