/*
 * Provides byte buffers that take large blocks from page mappings and small ones from the heap,
 * and a pool that keeps released mappings for reuse. A large buffer asks its pool first, then the
 * platform, and falls back to the heap if neither has a mapping. On release a mapping goes back to
 * the pool, or is unmapped if there is none. The pool's list and byte count change together under
 * its mutex, and the pool must outlive the buffers that point to it.
 */
#include "platform/ByteBuffer.h"

#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace quenlix {

namespace {

// Smaller buffers stay on the heap: a mapping of its own is not worth it for a few pages. From
// 1 MiB on, the 256 page faults of 4 KiB pages cost about as much as clearing a huge page on a
// real machine, and far more on a virtual one (bench/README.md: huge pages).
constexpr std::size_t kHugePagesFrom = std::size_t{1} << 20;

}  // namespace

BufferPool::~BufferPool() {
    // Covers only the mappings in the list; one handed out by take belongs to its buffer until
    // given back.
    for (const Mapping& mapping : kept_) {
        platform::unmapPages(mapping);
    }
}

std::size_t BufferPool::keptBytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

std::optional<BufferPool::Mapping> BufferPool::take(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        // Best fit: the smallest mapping that is large enough, the oldest among equals.
        if (it->usable() >= bytes && (best == kept_.end() || it->size < best->size)) {
            best = it;
        }
    }
    // Refuses a mapping more than about twice the request, so that a small buffer doesn't tie up a
    // large one: for 3 MiB, a usable 6 MiB is accepted and 8 MiB is not.
    if (best == kept_.end() || best->usable() / 2 > bytes) {
        return std::nullopt;
    }
    const Mapping mapping = *best;
    keptBytes_ -= mapping.size;
    kept_.erase(best);
    return mapping;
}

void BufferPool::give(const Mapping& mapping) {
    // Done before the mapping joins the list, while no other thread can take it, and without
    // holding the lock.
    platform::markPagesFree(mapping);
    const std::lock_guard lock(mutex_);
    kept_.push_back(mapping);
    keptBytes_ += mapping.size;
    // Evicts the oldest first; a mapping larger than kMaxKeptBytes by itself ends up evicted too.
    while (kept_.size() > kMaxKept || keptBytes_ > kMaxKeptBytes) {
        platform::unmapPages(kept_.front());
        keptBytes_ -= kept_.front().size;
        kept_.erase(kept_.begin());
    }
}

ByteBuffer::ByteBuffer(std::size_t capacity, BufferPool* pool) : capacity_(capacity), pool_(pool) {
    if (capacity >= kHugePagesFrom) {
        std::optional<platform::PageMapping> mapping =
            pool != nullptr ? pool->take(capacity) : std::nullopt;
        if (!mapping) {
            mapping = platform::mapHugePages(capacity);
        }
        if (mapping) {
            mapping_ = mapping->base;
            mappingSize_ = mapping->size;
            data_ = mapping->data;
            return;
        }
    }
    data_ = capacity == 0 ? nullptr : new std::uint8_t[capacity];
}

ByteBuffer::~ByteBuffer() {
    release();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      pool_(std::exchange(other.pool_, nullptr)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        pool_ = std::exchange(other.pool_, nullptr);
    }
    return *this;
}

void ByteBuffer::release() {
    // A set mapping_ marks page memory, otherwise data_ came from new[].
    if (mapping_ != nullptr) {
        const platform::PageMapping mapping{mapping_, mappingSize_, data_};
        if (pool_ != nullptr) {
            pool_->give(mapping);
        } else {
            platform::unmapPages(mapping);
        }
        mapping_ = nullptr;
        // Cleared so that the delete[] below sees null and does nothing for mapped memory.
        data_ = nullptr;
    }
    delete[] data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace quenlix
