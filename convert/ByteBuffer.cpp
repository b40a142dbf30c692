#include "ByteBuffer.h"

#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quenlix {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller buffers stay on the heap: a mapping of its own is not worth it for a few pages. From
// 1 MiB on, the 256 page faults of 4 KiB pages cost about as much as clearing a huge page on a
// real machine, and far more on a virtual one (about 25 microseconds each on our 2-processor
// benchmark machine, where clearing a huge page took about 0.6 ms).
constexpr std::size_t kHugePagesFrom = std::size_t{1} << 20;

std::size_t roundUpToHugePage(std::size_t size) {
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}
#endif

}  // namespace

BufferPool::~BufferPool() {
#if defined(__linux__)
    for (const Mapping& mapping : kept_) {
        munmap(mapping.base, mapping.size);
    }
#endif
}

std::size_t BufferPool::keptBytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

std::optional<BufferPool::Mapping> BufferPool::take(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    auto best = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->usable() >= bytes && (best == kept_.end() || it->size < best->size)) {
            best = it;
        }
    }
    if (best == kept_.end() || best->usable() / 2 > bytes) {
        return std::nullopt;
    }
    const Mapping mapping = *best;
    keptBytes_ -= mapping.size;
    kept_.erase(best);
    return mapping;
}

void BufferPool::give(const Mapping& mapping) {
#if defined(__linux__)
    madvise(mapping.data, mapping.usable(), MADV_FREE);
    const std::lock_guard lock(mutex_);
    kept_.push_back(mapping);
    keptBytes_ += mapping.size;
    while (kept_.size() > kMaxKept || keptBytes_ > kMaxKeptBytes) {
        munmap(kept_.front().base, kept_.front().size);
        keptBytes_ -= kept_.front().size;
        kept_.erase(kept_.begin());
    }
#else
    (void)mapping;  // only Linux maps buffers of their own
#endif
}

ByteBuffer::ByteBuffer(std::size_t capacity, BufferPool* pool) : capacity_(capacity), pool_(pool) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (capacity >= kHugePagesFrom) {
        if (const std::optional<BufferPool::Mapping> kept =
                pool != nullptr ? pool->take(capacity) : std::nullopt) {
            mapping_ = kept->base;
            mappingSize_ = kept->size;
            data_ = kept->data;
            return;
        }
        // One huge page more than needed, so that an aligned start can be chosen.
        const std::size_t used = roundUpToHugePage(capacity);
        mappingSize_ = used + kHugePage;
        mapping_ =
            mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping_ == MAP_FAILED) {
            mapping_ = nullptr;
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
        data_ = reinterpret_cast<std::uint8_t*>((start + kHugePage - 1) / kHugePage * kHugePage);
        // Only advice: without huge pages the buffer works the same, a little slower.
        madvise(data_, used, MADV_HUGEPAGE);
        return;
    }
#endif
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
#if defined(__linux__)
    if (mapping_ != nullptr) {
        if (pool_ != nullptr) {
            pool_->give({mapping_, mappingSize_, data_});
        } else {
            munmap(mapping_, mappingSize_);
        }
        mapping_ = nullptr;
        data_ = nullptr;
    }
#endif
    delete[] data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace quenlix
