#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/ByteSource.h"
#include "spe/SpeFooter.h"

// The values of the metadata a newer file keeps after the samples of each frame, read by their
// place in the frame as the footer describes it.

namespace quenlix {

// One item's value after one frame, in the type the file stores it in.
using FrameMetaValue = std::variant<std::int64_t, std::uint64_t, double>;

// Where a file's per-frame metadata lies: its items, the bytes from one frame to the next, and
// the bytes the samples may take after the header (up to the footer or the end of the file).
struct FrameMetaPlace {
    const FrameMetaFormat* format = nullptr;
    std::size_t frameStride = 0;
    std::size_t sampleBytes = 0;
};

// Frames of the `frames` announced whose metadata the file holds whole; 0 where the format
// has no items.
std::size_t framesWithMetadata(const FrameMetaPlace& place, std::size_t frames);

// The values after frame `frame` (from 0), in the order of the items; none where the file does
// not hold them whole or cannot be read there.
std::optional<std::vector<FrameMetaValue>> readFrameMetadata(const ByteSource& source,
                                                             const FrameMetaPlace& place,
                                                             std::size_t frame);

// The item that tells when a frame's exposure started: the first time stamp of the event
// "ExposureStarted" with a resolution; none where the format has none.
std::optional<std::size_t> exposureStartItem(const FrameMetaFormat& format);

// A time stamp's ticks in seconds; none for other items, a time stamp without a resolution and
// a value that is no finite number.
std::optional<double> secondsOf(const FrameMetaItem& item, const FrameMetaValue& value);

}  // namespace quenlix
