/*
 * Decodes the metadata items that lie at fixed offsets within each frame of an SPE file.
 * readFrameMetadata asks framesWithMetadata whether the frame's items lie within the sample bytes,
 * fetches them in one read and decodes each by type and width. exposureStartItem gives an index
 * into those values, and secondsOf converts such a value with its item's tick rate.
 */
#include "spe/FrameMetadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "platform/LittleEndian.h"
#include "spe/SpeHeader.h"

namespace quenlix {

namespace {

// The bytes from a frame's first byte to the end of its last item.
std::size_t metadataEnd(const FrameMetaFormat& format) {
    // Needs a non-empty list whose last item ends furthest into the frame; framesWithMetadata
    // turns away an empty one before this is reached.
    const FrameMetaItem& last = format.items.back();
    return last.offset + last.bytes;
}

FrameMetaValue decoded(const FrameMetaItem& item, const std::uint8_t* p) {
    switch (item.type) {
        case FrameMetaType::FloatingPoint:
            return item.bytes == 4 ? double{load<float>(p)} : load<double>(p);
        case FrameMetaType::UnsignedInteger:
            switch (item.bytes) {
                case 1:
                    return std::uint64_t{load<std::uint8_t>(p)};
                case 2:
                    return std::uint64_t{load<std::uint16_t>(p)};
                case 4:
                    return std::uint64_t{load<std::uint32_t>(p)};
                default:
                    return load<std::uint64_t>(p);
            }
        case FrameMetaType::SignedInteger:
            // Signed items leave the switch for the widths below.
            break;
    }
    switch (item.bytes) {
        case 1:
            return std::int64_t{load<std::int8_t>(p)};
        case 2:
            return std::int64_t{load<std::int16_t>(p)};
        case 4:
            return std::int64_t{load<std::int32_t>(p)};
        default:
            return load<std::int64_t>(p);
    }
}

}  // namespace

std::size_t framesWithMetadata(const FrameMetaPlace& place, std::size_t frames) {
    if (place.format == nullptr || place.format->items.empty() || place.frameStride == 0) {
        return 0;
    }
    const std::size_t end = metadataEnd(*place.format);
    // Keeps the subtraction below from wrapping. With 2500 sample bytes, a stride of 1000 and an
    // end of 1000, 1500 / 1000 + 1 gives 2 frames.
    if (place.sampleBytes < end) {
        return 0;
    }
    // Frame u's metadata ends at u x stride + end; asked by division, so nothing wraps around.
    const std::size_t held = (place.sampleBytes - end) / place.frameStride + 1;
    return std::min(frames, held);
}

std::optional<std::vector<FrameMetaValue>> readFrameMetadata(const ByteSource& source,
                                                             const FrameMetaPlace& place,
                                                             std::size_t frame) {
    // The largest count as the cap leaves only the sample bytes to decide; a null format or empty
    // list gives 0, so every frame is refused before the format is used.
    if (frame >= framesWithMetadata(place, std::numeric_limits<std::size_t>::max())) {
        return std::nullopt;
    }
    const FrameMetaFormat& format = *place.format;
    // The read starts at the first item, so no item may have a lower offset: items from 992 to
    // 1008 take 16 bytes, and one at 1000 is decoded from byte 8.
    const std::size_t first = format.items.front().offset;
    const std::size_t length = metadataEnd(format) - first;
    const std::string bytes = readBytesAt(
        source, std::uint64_t{kSpeHeaderSize} + std::uint64_t{frame} * place.frameStride + first,
        length);
    if (bytes.size() != length) {
        return std::nullopt;
    }
    const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::vector<FrameMetaValue> values;
    values.reserve(format.items.size());
    for (const FrameMetaItem& item : format.items) {
        values.push_back(decoded(item, start + (item.offset - first)));
    }
    return values;
}

std::optional<std::size_t> exposureStartItem(const FrameMetaFormat& format) {
    const auto start =
        std::find_if(format.items.begin(), format.items.end(), [](const FrameMetaItem& item) {
            // An item without a tick rate is passed over, since secondsOf could not convert its
            // value.
            return item.isTime() && item.event == "ExposureStarted" && item.ticksPerSecond;
        });
    if (start == format.items.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(start - format.items.begin());
}

std::optional<double> secondsOf(const FrameMetaItem& item, const FrameMetaValue& value) {
    if (!item.isTime() || !item.ticksPerSecond) {
        return std::nullopt;
    }
    const double ticks = std::visit([](auto v) { return static_cast<double>(v); }, value);
    const double seconds = ticks / static_cast<double>(*item.ticksPerSecond);
    // A tick rate of zero gives infinity or NaN, which is returned as nothing; 1500000 ticks at
    // 1000000 per second give 1.5.
    return std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

}  // namespace quenlix
