#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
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
    std::uint16_t xdim = 0;          // @42: stored pixels per row, the table's rows
    std::int16_t datatype = 0;       // @108: sample type code
    std::uint16_t ydim = 0;          // @656: rows per frame; 0 counts as 1
    std::uint64_t xml_offset = 0;    // @678: where a version-3 file's XML footer starts
    std::uint32_t NumFrames = 0;     // @1446: number of frames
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
    std::size_t runs() const;
    std::size_t rowBytes() const { return pixels * sampleWidth(type); }
    // Where run r starts: (r / rows) x frameStride + regionOffset + (r % rows) x rowBytes.
    std::size_t runOffset(std::size_t run) const {
        return run / rows * frameStride + regionOffset + run % rows * rowBytes();
    }
};

// `ydim` 0 counts as 1. A header without pixels (`xdim` 0) gives a table without rows whose
// headings are one per frame of the low 16 bits of `NumFrames`, as files of that kind always
// converted: there is then nothing of the 32-bit count or the rows to bound the headings by.
SampleLayout headerSampleLayout(const SpeHeader& header);

// The sample bytes that a file holds, addressed by run and pixel. Only what the layout can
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
