#pragma once

#include <cstddef>
#include <cstdint>

namespace quenlix {

// Bytes that are about to be overwritten by a read, so they are not zero-filled first. Large
// buffers go on huge pages where the system offers them: a conversion touches every byte once
// on reading and then walks the samples frame by frame for each row, so 4 KiB pages would cost a
// page fault per page on the read and TLB misses on every walk. Their memory, once released, is
// kept for the next large buffers (up to four mappings and 128 MiB, the system free to take the
// pages back), so that one conversion after another does not clear fresh pages each time.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity);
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
};

}  // namespace quenlix
