#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Memory.h"

namespace quenlix {

// Bytes that are about to be overwritten by a read, so they are not zero-filled first. Large
// buffers go on huge pages where the system offers them: a conversion touches every byte once
// on reading and then walks the samples frame by frame for each row, so 4 KiB pages would cost a
// page fault per page on the read and TLB misses on every walk. A buffer taken from a pool gives
// its memory back to that pool when released, for the next large buffer; one without goes back
// to the system.
class ByteBuffer;

// The memory of large buffers released by one conversion, kept for the next of the same thread
// (up to four mappings and 128 MiB, the system free to take the pages back), so that one
// conversion after another does not clear fresh pages each time, a large part of a table's
// processor time otherwise (bench/README.md: buffer pool). Each conversion takes several
// megabytes of it (its input, the pieces of its table, the row tiles). The pages of a kept
// mapping are marked free (MADV_FREE): the system takes them back when it runs short of memory,
// so that keeping them costs nothing that it needs. Everything kept is given back to the system
// when the pool goes, so it must outlive every buffer taken from it.
class BufferPool {
  public:
    BufferPool() = default;
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // The bytes kept for the next buffers.
    std::size_t keptBytes() const;

  private:
    friend class ByteBuffer;

    // A mapping of huge pages and the aligned start of its usable bytes.
    using Mapping = platform::PageMapping;

    // The smallest kept mapping with room for `bytes`, unless even that one is more than twice
    // as large; nothing when none fits.
    std::optional<Mapping> take(std::size_t bytes);
    // Keeps the mapping, or gives it back to the system when too much is kept already (the
    // oldest ones go first).
    void give(const Mapping& mapping);

    static constexpr std::size_t kMaxKept = 4;
    static constexpr std::size_t kMaxKeptBytes = std::size_t{128} << 20;

    // Whichever thread releases a buffer gives its memory back safely.
    mutable std::mutex mutex_;
    std::vector<Mapping> kept_;
    std::size_t keptBytes_ = 0;
};

class ByteBuffer {
  public:
    ByteBuffer() = default;
    // Large buffers come from `pool` where it has memory to spare, and go back to it.
    explicit ByteBuffer(std::size_t capacity, BufferPool* pool = nullptr);
    ~ByteBuffer();

    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // The bytes in use, at most the capacity.
    void setSize(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }

  private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    void* mapping_ = nullptr;  // the whole mapping when the bytes lie on huge pages
    std::size_t mappingSize_ = 0;
    BufferPool* pool_ = nullptr;  // where the mapping goes when released; none: to the system
};

}  // namespace quenlix
