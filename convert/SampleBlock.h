#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "ByteBuffer.h"
#include "ByteSource.h"
#include "SampleLayout.h"

namespace quenlix {

// The sample bytes that a file holds, addressed by run and pixel. Only what the layout can
// address is read, and never more than the file holds, so a header claiming huge dimensions
// over a few bytes costs a few bytes.
class SampleBlock {
  public:
    SampleBlock() = default;
    SampleBlock(SampleLayout layout, ByteBuffer bytes);

    // Reads from `start` of the input (just after the header) on, at most `maxBytes`, into a
    // buffer from `pool` where given.
    static SampleBlock read(const ByteSource& input, std::uint64_t start,
                            const SampleLayout& layout,
                            std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                            BufferPool* pool = nullptr);

    const SampleLayout& layout() const { return layout_; }
    bool isInteger() const { return layout_.type != SampleType::Float32; }

    // The same bytes seen through another region's layout (of the same frames and type).
    SampleBlock region(const SampleLayout& layout) const;

    bool has(std::size_t run, std::size_t pixel) const {
        // A frame past the bytes is missing; asked first, so that the offset of a run of a
        // header's absurd frame count cannot wrap around.
        const std::size_t frame = run / layout_.rows;
        if (frame != 0 && layout_.frameStride != 0 &&
            frame > bytes().size() / layout_.frameStride) {
            return false;
        }
        return offset(run, pixel) + width_ <= bytes().size();
    }
    // Runs of which the file holds at least the first sample; without pixels, one per frame
    // (rows play no part then), since nothing of such a run can be missing.
    std::size_t runsPresent() const;

    // Runs of which the file holds every sample.
    std::size_t completeRuns() const;
    // The sample bytes as read: sample j of run r lies at layout().runOffset(r) + j x width.
    const std::uint8_t* data() const { return bytes().data(); }

    // Valid only where has() is true.
    std::int64_t integerAt(std::size_t run, std::size_t pixel) const;
    double valueAt(std::size_t run, std::size_t pixel) const;

  private:
    SampleBlock(SampleLayout layout, std::shared_ptr<const ByteBuffer> bytes);

    const ByteBuffer& bytes() const { return *bytes_; }
    std::size_t offset(std::size_t run, std::size_t pixel) const {
        return layout_.runOffset(run) + pixel * width_;
    }
    // The first run, from 0, of which the file does not hold sample `pixel`.
    std::size_t firstRunWithout(std::size_t pixel) const;

    SampleLayout layout_;
    std::size_t width_ = 4;
    // Shared by the regions of one file, which lie in the same frames.
    std::shared_ptr<const ByteBuffer> bytes_ = std::make_shared<const ByteBuffer>();
};

}  // namespace quenlix
