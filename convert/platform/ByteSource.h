#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace quenlix {

// The bytes of an input, read by position: the header, the footer and the samples each ask for
// their own part, so no reader depends on where another left off, and two threads may read
// different parts at once. A file (platform::FileSource) or bytes in memory (MemorySource).
class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // The input's length in bytes.
    virtual std::uint64_t size() const = 0;

    // Fills `into` with the bytes from `offset` on; returns how many it read, fewer only at the
    // input's end or where the input cannot be read further.
    virtual std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;

    // Whether the input is still the one opened, unchanged since, as far as the system tells
    // (a file's identity, size and times). Read at different times, the parts of an input
    // rewritten meanwhile would make one table of two acquisitions. Bytes in memory stay.
    virtual bool unchangedSinceOpened() const { return true; }

    // The bytes from `offset` to the end; none where `offset` lies beyond it.
    std::uint64_t bytesFrom(std::uint64_t offset) const {
        const std::uint64_t length = size();
        return length > offset ? length - offset : 0;
    }
};

// Bytes in memory that someone else owns and keeps while the source is in use.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    MemorySource(const void* bytes, std::size_t size)
        : bytes_(static_cast<const std::uint8_t*>(bytes), size) {}

    std::uint64_t size() const override { return bytes_.size(); }

    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        if (offset >= bytes_.size()) {
            return 0;
        }
        const auto start = static_cast<std::size_t>(offset);
        const std::size_t count = std::min(into.size(), bytes_.size() - start);
        if (count != 0) {
            std::memcpy(into.data(), bytes_.data() + start, count);
        }
        return count;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// The `size` bytes from `offset` on; empty when the source does not supply them all.
inline std::string readBytesAt(const ByteSource& source, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(bytes.data()), size);
    if (source.read(offset, into) != size) {
        return {};
    }
    return bytes;  // moved, where a conditional expression would copy a footer of megabytes
}

}  // namespace quenlix
