#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace quenlix {

enum class SampleType { Float32, Int32, Int16, UInt16, UInt32 };

// The header's sample type code; codes it does not know are read as 32-bit integers.
SampleType sampleType(std::int16_t datatype);
std::size_t sampleWidth(SampleType type);

// Saturating product, so that absurd dimensions cannot wrap around.
inline std::size_t boundedProduct(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        return std::numeric_limits<std::size_t>::max();
    }
    return a * b;
}

// Where the samples of one region lie, relative to the first byte after the header. A frame
// holds `rows` rows of `pixels` stored pixels each, one after the other; every row of every frame
// is one run of samples, the table's intensity column: run r = u x rows + v is row v of frame u.
struct SampleLayout {
    SampleType type = SampleType::Int32;
    std::size_t pixels = 0;        // stored pixels per row
    std::size_t rows = 1;          // rows per frame, at least 1
    std::size_t frames = 0;        // frames the file announces
    std::size_t frameStride = 0;   // bytes from one frame's first byte to the next one's
    std::size_t regionOffset = 0;  // bytes from a frame's first byte to this region's first sample

    // Runs the file announces, saturating rather than wrapping around.
    std::size_t runs() const { return boundedProduct(frames, rows); }
    std::size_t rowBytes() const { return pixels * sampleWidth(type); }
    // Where run r starts: (r / rows) x frameStride + regionOffset + (r % rows) x rowBytes.
    std::size_t runOffset(std::size_t run) const {
        return run / rows * frameStride + regionOffset + run % rows * rowBytes();
    }
};

// Which samples of a layout lie within its first `held` bytes: what a file holds of them,
// whether the bytes are in memory or read a part at a time. Runs lie in the order of their
// numbers, so the runs that hold a pixel are a prefix of all runs, and at most one run (the last
// present) is held in part.
class SampleExtent {
  public:
    SampleExtent() = default;
    SampleExtent(const SampleLayout& layout, std::size_t held)
        : layout_(layout), width_(sampleWidth(layout.type)), held_(held) {}

    const SampleLayout& layout() const { return layout_; }
    std::size_t held() const { return held_; }

    bool has(std::size_t run, std::size_t pixel) const {
        // A frame past the bytes is missing; asked first, so that the offset of a run of a
        // header's absurd frame count cannot wrap around.
        const std::size_t frame = run / layout_.rows;
        if (frame != 0 && layout_.frameStride != 0 && frame > held_ / layout_.frameStride) {
            return false;
        }
        return layout_.runOffset(run) + pixel * width_ + width_ <= held_;
    }
    // Runs of which the file holds at least the first sample; without pixels, one per frame
    // (rows play no part then), since nothing of such a run can be missing.
    std::size_t runsPresent() const;
    // Runs of which the file holds every sample.
    std::size_t completeRuns() const;

  private:
    // The first run, from 0, of which the file does not hold sample `pixel`.
    std::size_t firstRunWithout(std::size_t pixel) const;

    SampleLayout layout_;
    std::size_t width_ = 4;
    std::size_t held_ = 0;
};

}  // namespace quenlix
