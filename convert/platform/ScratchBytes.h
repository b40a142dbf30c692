#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/ByteSource.h"

namespace quenlix {

// Bytes a conversion writes for itself and reads back, by position: a file without a name
// (platform::ScratchFile) or, in tests, memory. Its size is the end of the furthest write.
class ScratchBytes : public ByteSource {
  public:
    // Writes all of `bytes` from `offset` on; false when they could not all be written (the
    // disk full, for instance): what the scratch holds there is then not to be used.
    virtual bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// What a scratch needs of its folder: room for its own bytes and for the most the tables
// written beside it can take, so that it never takes the room a table needs.
struct ScratchRoom {
    std::uint64_t scratchBytes = 0;
    std::uint64_t tableBytes = 0;
};

// Makes a scratch for about `room.scratchBytes` bytes, or nothing where there is no room for it
// and the tables or it cannot be made; the conversion then does without.
using ScratchMaker = std::function<std::unique_ptr<ScratchBytes>(const ScratchRoom& room)>;

}  // namespace quenlix
