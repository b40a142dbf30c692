/*
 * Takes the header fields from their fixed positions, works out from them where the samples lie,
 * and loads those samples into a block addressed by run and pixel. readSpeHeader() leaves the
 * stream just after a full header and SampleBlock::read() carries on from the current position, so
 * nothing may move it in between; fileSize() and readBytesAt() put it back. Header dimensions may
 * be absurd, so their products saturate, and the bytes really read decide which runs are present.
 */
#include "SpeFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "LittleEndian.h"

namespace quenlix {

namespace {

// A field that does not lie wholly within the bytes gives zero, so a short header still parses.
// The copy goes through memcpy because offsets such as 678 or 3263 are not aligned for their
// types; it keeps the byte order as stored, so the host must be little-endian too.
template <typename T>
T readLittle(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    }
    return value;
}

// Saturating product, so that absurd header dimensions cannot wrap around.
std::size_t boundedProduct(std::size_t a, std::size_t b) {
    if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) {
        return std::numeric_limits<std::size_t>::max();
    }
    return a * b;
}

// Large-file positions on both platforms; -1 when the position cannot be told.
std::int64_t tellPosition(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

bool seekPosition(std::FILE* file, std::int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(file, offset, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

// The bytes from the current position to the end of the file.
std::size_t bytesLeft(std::FILE* file) {
    const std::int64_t here = tellPosition(file);
    // Where the position cannot be told or the end not reached, nothing counts as left, and
    // SampleBlock::read() then yields an empty block.
    if (here < 0 || !seekPosition(file, 0, SEEK_END)) {
        return 0;
    }
    const std::int64_t end = tellPosition(file);
    seekPosition(file, here, SEEK_SET);
    return end > here ? static_cast<std::size_t>(end - here) : 0;
}

}  // namespace

SpeHeader parseSpeHeader(std::span<const std::uint8_t> bytes) {
    SpeHeader h;
    h.xDimDet = readLittle<std::uint16_t>(bytes, 6);
    h.exp_sec = readLittle<float>(bytes, 10);
    h.xdim = readLittle<std::uint16_t>(bytes, 42);
    h.datatype = readLittle<std::int16_t>(bytes, 108);
    h.ydim = readLittle<std::uint16_t>(bytes, 656);
    h.xml_offset = readLittle<std::uint64_t>(bytes, 678);
    h.NumFrames = readLittle<std::uint32_t>(bytes, 1446);
    h.startx = readLittle<std::uint16_t>(bytes, 1512);
    h.groupx = readLittle<std::uint16_t>(bytes, 1516);
    h.file_header_ver = readLittle<float>(bytes, 1992);
    h.WinView_id = readLittle<std::int32_t>(bytes, 2996);
    h.polynom_order = readLittle<std::uint8_t>(bytes, 3101);
    // The six coefficients lie at 3263, 3271 and so on to 3303, the last ending at 3311, where
    // laser_position starts.
    for (std::size_t k = 0; k < 6; ++k) {
        h.polynom_coeff[k] = readLittle<double>(bytes, 3263 + 8 * k);
    }
    h.laser_position = readLittle<double>(bytes, 3311);
    return h;
}

HeaderRead readSpeHeader(std::FILE* file) {
    std::uint8_t buffer[kSpeHeaderSize];
    HeaderRead read;
    read.bytesRead = std::fread(buffer, 1, sizeof buffer, file);
    // The span ends at the bytes read, so the uninitialised rest of the buffer is not parsed when
    // the file is short.
    read.header = parseSpeHeader(std::span<const std::uint8_t>(buffer, read.bytesRead));
    return read;
}

bool identifierOk(const HeaderRead& read) {
    return read.bytesRead >= 3000 && read.header.WinView_id == kSpeIdentifier;
}

std::uint64_t fileSize(std::FILE* file) {
    const std::int64_t here = tellPosition(file);
    if (here < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(here) + bytesLeft(file);
}

std::string readBytesAt(std::FILE* file, std::uint64_t offset, std::size_t size) {
    const std::int64_t here = tellPosition(file);
    // Tested before the cast, since an offset beyond the signed range would turn negative.
    if (here < 0 || offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        !seekPosition(file, static_cast<std::int64_t>(offset), SEEK_SET)) {
        return {};
    }
    std::string bytes(size, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, size, file);
    seekPosition(file, here, SEEK_SET);
    return got == size ? bytes : std::string();
}

SampleType sampleType(std::int16_t datatype) {
    switch (datatype) {
        case 0:
            return SampleType::Float32;
        case 2:
            return SampleType::Int16;
        case 3:
            return SampleType::UInt16;
        case 8:
            return SampleType::UInt32;
        default:
            return SampleType::Int32;
    }
}

std::size_t sampleWidth(SampleType type) {
    return type == SampleType::Int16 || type == SampleType::UInt16 ? 2 : 4;
}

std::size_t SampleLayout::runs() const {
    return boundedProduct(frames, rows);
}

SampleLayout headerSampleLayout(const SpeHeader& header) {
    SampleLayout layout;
    layout.type = sampleType(header.datatype);
    layout.pixels = header.xdim;
    if (layout.pixels == 0) {
        // Rows stay at 1 and the stride becomes 0 here, so runs() equals this frame count.
        layout.frames = header.NumFrames & 0xFFFFu;
    } else {
        layout.frames = header.NumFrames;
        layout.rows = std::max<std::size_t>(header.ydim, 1);
    }
    // Needs the type, pixels and rows set above. Frames follow each other without a gap: 100 rows
    // of 1340 uint16 pixels give 2680 bytes a row and a stride of 268000.
    layout.frameStride = layout.rows * layout.rowBytes();
    return layout;
}

SampleBlock::SampleBlock(SampleLayout layout, ByteBuffer bytes)
    : SampleBlock(layout, std::make_shared<const ByteBuffer>(std::move(bytes))) {}

SampleBlock::SampleBlock(SampleLayout layout, std::shared_ptr<const ByteBuffer> bytes)
    : layout_(layout), width_(sampleWidth(layout.type)), bytes_(std::move(bytes)) {}

SampleBlock SampleBlock::region(const SampleLayout& layout) const {
    return SampleBlock(layout, bytes_);
}

SampleBlock SampleBlock::read(std::FILE* file, const SampleLayout& layout, std::size_t maxBytes) {
    const std::size_t width = sampleWidth(layout.type);
    std::size_t wanted = 0;
    // The first frame is read even when the file announces none: it decides the intensity
    // scale.
    const std::size_t frames = std::max<std::size_t>(layout.frames, 1);
    if (layout.pixels != 0) {
        // Up to the last sample of the region's last row in the last frame.
        const std::size_t regionEnd =
            std::min(std::numeric_limits<std::size_t>::max() - layout.regionOffset,
                     boundedProduct(layout.rows, boundedProduct(layout.pixels, width))) +
            layout.regionOffset;
        // Whole strides for all frames but the last, which counts up to the region's end: 3 frames
        // of 2 rows of 4 uint16 pixels, at region offset 0, give 2 x 16 + 16 = 48 bytes.
        wanted = boundedProduct(frames - 1, layout.frameStride);
        wanted = std::min(std::numeric_limits<std::size_t>::max() - regionEnd, wanted) + regionEnd;
    }
    // Never reserve more than the file still holds, whatever the header claims.
    wanted = std::min({wanted, maxBytes, bytesLeft(file)});
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    ByteBuffer bytes(wanted);
    std::size_t got = 0;
    while (got < wanted) {
        const std::size_t chunk = std::min(kBlock, wanted - got);
        const std::size_t read = std::fread(bytes.data() + got, 1, chunk, file);
        got += read;
        if (read < chunk) {
            break;
        }
    }
    // The size becomes what really arrived, since has() compares offsets with it; a read cut short
    // thus loses samples at the end instead of exposing unread bytes.
    bytes.setSize(got);
    return SampleBlock(layout, std::move(bytes));
}

// Runs lie in the file in the order of their numbers, so the runs that hold a pixel are a prefix
// of all runs: found by bisection, whatever number of runs a header claims.
std::size_t SampleBlock::firstRunWithout(std::size_t pixel) const {
    // Runs below held have the pixel and runs from missing on do not, until the two meet. With 5
    // runs of which 3 have it, the middles 2, 4 and 3 lead to 3.
    std::size_t held = 0;
    std::size_t missing = layout_.runs();
    while (held < missing) {
        const std::size_t middle = held + (missing - held) / 2;
        if (has(middle, pixel)) {
            held = middle + 1;
        } else {
            missing = middle;
        }
    }
    return held;
}

std::size_t SampleBlock::runsPresent() const {
    return layout_.pixels == 0 ? layout_.frames : firstRunWithout(0);
}

std::size_t SampleBlock::completeRuns() const {
    // A run's samples lie in order, so holding the last one means holding them all. Zero pixels
    // must be caught first, as pixels - 1 would wrap around.
    return layout_.pixels == 0 ? layout_.frames : firstRunWithout(layout_.pixels - 1);
}

std::int64_t SampleBlock::integerAt(std::size_t run, std::size_t pixel) const {
    const std::uint8_t* p = data() + offset(run, pixel);
    switch (layout_.type) {
        case SampleType::Int16:
            return load<std::int16_t>(p);
        case SampleType::UInt16:
            return load<std::uint16_t>(p);
        case SampleType::Int32:
            return load<std::int32_t>(p);
        case SampleType::UInt32:
            return load<std::uint32_t>(p);
        case SampleType::Float32:
            break;
    }
    return 0;  // float samples are read through valueAt()
}

double SampleBlock::valueAt(std::size_t run, std::size_t pixel) const {
    if (layout_.type == SampleType::Float32) {
        return load<float>(data() + offset(run, pixel));
    }
    // The integer types have at most 32 bits, so the double holds the value exactly.
    return static_cast<double>(integerAt(run, pixel));
}

}  // namespace quenlix
