#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ScratchBytes.h"

namespace quenlix::testing {

// A scratch in memory that counts what it was given, and that fails its writes from byte
// `failWritesFrom` on, or every read where `failReads`, as a full or failing disk would.
class MemoryScratch final : public ScratchBytes {
  public:
    struct Use {
        std::size_t made = 0;
        std::uint64_t written = 0;
        std::uint64_t read = 0;
        ScratchRoom room;  // what the last scratch was made for
    };
    MemoryScratch(Use& use, std::uint64_t failWritesFrom, bool failReads)
        : use_(use), failWritesFrom_(failWritesFrom), failReads_(failReads) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        if (failReads_) {
            return 0;
        }
        const std::size_t got = MemorySource(bytes_.data(), bytes_.size()).read(offset, into);
        use_.read += got;
        return got;
    }
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset + bytes.size() > failWritesFrom_) {
            return false;
        }
        bytes_.resize(std::max<std::size_t>(bytes_.size(), offset + bytes.size()));
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        use_.written += bytes.size();
        return true;
    }

  private:
    Use& use_;
    std::uint64_t failWritesFrom_;
    bool failReads_;
    std::vector<std::uint8_t> bytes_;
};

inline constexpr std::uint64_t kNeverFails = ~std::uint64_t{0};

inline ScratchMaker memoryScratch(MemoryScratch::Use& use,
                                  std::uint64_t failWritesFrom = kNeverFails,
                                  bool failReads = false) {
    return [&use, failWritesFrom, failReads](const ScratchRoom& room) {
        ++use.made;
        use.room = room;
        return std::make_unique<MemoryScratch>(use, failWritesFrom, failReads);
    };
}

}  // namespace quenlix::testing
