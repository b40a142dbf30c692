#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>

#include "ByteBuffer.h"

namespace quenlix {

inline constexpr std::size_t kSpeHeaderSize = 4100;
inline constexpr std::int32_t kSpeIdentifier = 0x01234567;
inline constexpr int kMaxCalibrationOrder = 5;

// The header fields the conversion uses. All numbers are little-endian in the file.
struct SpeHeader {
    std::uint16_t xDimDet = 0;       // @6: detector width, the points of the re-basing fit
    float exp_sec = 0.0f;            // @10: exposure in seconds
    std::uint16_t xdim = 0;          // @42: stored pixels per frame, the table's rows
    std::int16_t datatype = 0;       // @108: sample type code
    std::uint64_t xml_offset = 0;    // @678: where a version-3 file's XML footer starts
    std::uint16_t NumFrames = 0;     // @1446: low 16 bits of a 32-bit field
    std::uint16_t startx = 0;        // @1512: first region's first detector pixel, from 1
    std::uint16_t groupx = 0;        // @1516: first region's binning along x
    float file_header_ver = 0.0f;    // @1992: 3.0 and later keep most of their data in a footer
    std::int32_t WinView_id = 0;     // @2996: the identifier 0x01234567
    std::uint8_t polynom_order = 0;  // @3101
    double polynom_coeff[6] = {};    // @3263: pixel number (from 1) -> nm, constant term first
    double laser_position = 0.0;     // @3311: laser line in nm
};

struct HeaderRead {
    SpeHeader header;
    std::size_t bytesRead = 0;  // fewer than kSpeHeaderSize for a short file
};

// Takes the fields from the bytes given; fields beyond the end stay zero.
SpeHeader parseSpeHeader(std::span<const std::uint8_t> bytes);

// Reads the first 4100 bytes of the file in one block.
HeaderRead readSpeHeader(std::FILE* file);

// True when the file supplied bytes 2996..2999 and they hold the identifier.
bool identifierOk(const HeaderRead& read);

// The file's size in bytes, leaving its position as it was; 0 when it cannot be told.
std::uint64_t fileSize(std::FILE* file);

// The `size` bytes from `offset` on, leaving the file's position as it was; empty when the file
// does not supply them all.
std::string readBytesAt(std::FILE* file, std::uint64_t offset, std::size_t size);

enum class SampleType { Float32, Int32, Int16, UInt16, UInt32 };

SampleType sampleType(std::int16_t datatype);
std::size_t sampleWidth(SampleType type);

// Where the samples of one file lie, relative to the first byte after the header.
struct SampleLayout {
    SampleType type = SampleType::Int32;
    std::size_t pixels = 0;       // stored pixels per frame
    std::size_t frames = 0;       // frames the header announces
    std::size_t frameStride = 0;  // bytes from one frame's first sample to the next one's
};

SampleLayout headerSampleLayout(const SpeHeader& header);

// The sample bytes that a file holds, addressed by frame and pixel. Only what the layout can
// address is read, and never more than the file holds, so a header claiming huge dimensions
// over a few bytes costs a few bytes.
class SampleBlock {
  public:
    SampleBlock() = default;
    SampleBlock(SampleLayout layout, ByteBuffer bytes);

    // Reads from the file's current position (just after the header), at most `maxBytes`.
    static SampleBlock read(std::FILE* file, const SampleLayout& layout,
                            std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

    const SampleLayout& layout() const { return layout_; }
    bool isInteger() const { return layout_.type != SampleType::Float32; }

    bool has(std::size_t frame, std::size_t pixel) const {
        return offset(frame, pixel) + width_ <= bytes_.size();
    }
    // Frames of which the file holds at least the first sample; all of them when a frame has
    // no pixels, since nothing of such a frame can be missing.
    std::size_t framesPresent() const;

    // Frames of which the file holds every sample.
    std::size_t completeFrames() const;
    // The sample bytes as read: sample j of frame u lies at u x frameStride + j x width.
    const std::uint8_t* data() const { return bytes_.data(); }

    // Valid only where has() is true.
    std::int64_t integerAt(std::size_t frame, std::size_t pixel) const;
    double valueAt(std::size_t frame, std::size_t pixel) const;

  private:
    std::size_t offset(std::size_t frame, std::size_t pixel) const {
        return frame * layout_.frameStride + pixel * width_;
    }

    SampleLayout layout_;
    std::size_t width_ = 4;
    ByteBuffer bytes_;
};

}  // namespace quenlix
