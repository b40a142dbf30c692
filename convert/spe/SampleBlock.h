#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/ByteBuffer.h"
#include "platform/ByteSource.h"
#include "spe/SampleLayout.h"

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

    const SampleLayout& layout() const { return extent_.layout(); }
    bool isInteger() const { return layout().type != SampleType::Float32; }

    // The same bytes seen through another region's layout (of the same frames and type).
    SampleBlock region(const SampleLayout& layout) const;

    bool has(std::size_t run, std::size_t pixel) const { return extent_.has(run, pixel); }
    // Runs of which the file holds at least the first sample; without pixels, one per frame
    // (rows play no part then), since nothing of such a run can be missing.
    std::size_t runsPresent() const { return extent_.runsPresent(); }
    // Runs of which the file holds every sample.
    std::size_t completeRuns() const { return extent_.completeRuns(); }
    // The sample bytes as read: sample j of run r lies at layout().runOffset(r) + j x width.
    const std::uint8_t* data() const { return bytes().data(); }

    // Valid only where has() is true.
    std::int64_t integerAt(std::size_t run, std::size_t pixel) const;
    double valueAt(std::size_t run, std::size_t pixel) const;

    // The bytes a read from `start` on would take: what the layout can address, the input
    // holds and `maxBytes` allows.
    static std::size_t bytesToRead(const ByteSource& input, std::uint64_t start,
                                   const SampleLayout& layout, std::size_t maxBytes);

    // Over bytes shared with others: the regions of one file, or a band of rows that its reader
    // fills anew once every block over it is gone.
    SampleBlock(SampleLayout layout, std::shared_ptr<const ByteBuffer> bytes);

  private:
    const ByteBuffer& bytes() const { return *bytes_; }
    std::size_t offset(std::size_t run, std::size_t pixel) const {
        return layout().runOffset(run) + pixel * width_;
    }

    SampleExtent extent_;
    std::size_t width_ = 4;
    // Shared by the regions of one file, which lie in the same frames.
    std::shared_ptr<const ByteBuffer> bytes_ = std::make_shared<const ByteBuffer>();
};

}  // namespace quenlix
