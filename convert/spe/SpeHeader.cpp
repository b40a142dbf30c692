/*
 * Turns the opening bytes of an SPE file into header fields, and those into the layout of its
 * samples. readSpeHeader passes what it read to parseSpeHeader, which accepts any length and
 * reports no error. identifierOk is therefore the separate check that tells an SPE file from other
 * input. headerSampleLayout works from the parsed fields alone and does not touch the source
 * again.
 */
#include "spe/SpeHeader.h"

#include <algorithm>
#include <cstring>

#include "platform/LittleEndian.h"

namespace quenlix {

namespace {

template <typename T>
T readLittle(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // A number cut off partway counts as missing: with 44 bytes xdim (42 and 43) is read, with 43
    // it is 0.
    return offset + sizeof(T) <= bytes.size() ? load<T>(bytes.data() + offset) : T{};
}

// Characters beyond the end stay NUL.
void readText(std::span<const std::uint8_t> bytes, std::size_t offset, char* text,
              std::size_t length) {
    // Without this test the unsigned subtraction below would wrap for an offset past the end.
    // Unlike a number, text cut short keeps the characters present.
    if (offset < bytes.size()) {
        std::memcpy(text, bytes.data() + offset, std::min(length, bytes.size() - offset));
    }
}

}  // namespace

SpeHeader parseSpeHeader(std::span<const std::uint8_t> bytes) {
    namespace at = header_field;
    SpeHeader h;
    h.xDimDet = readLittle<std::uint16_t>(bytes, at::kXDimDet);
    h.exp_sec = readLittle<float>(bytes, at::kExposure);
    readText(bytes, at::kDate, h.date, kDateLength);
    h.DetTemperature = readLittle<float>(bytes, at::kDetectorTemperature);
    h.xdim = readLittle<std::uint16_t>(bytes, at::kXDim);
    h.datatype = readLittle<std::int16_t>(bytes, at::kDataType);
    readText(bytes, at::kTimeLocal, h.ExperimentTimeLocal, kTimeLength);
    readText(bytes, at::kComments, reinterpret_cast<char*>(&h.Comments), sizeof h.Comments);
    h.ydim = readLittle<std::uint16_t>(bytes, at::kYDim);
    h.xml_offset = readLittle<std::uint64_t>(bytes, at::kXmlOffset);
    h.NumFrames = readLittle<std::uint32_t>(bytes, at::kNumFrames);
    h.startx = readLittle<std::uint16_t>(bytes, at::kStartX);
    h.groupx = readLittle<std::uint16_t>(bytes, at::kGroupX);
    h.starty = readLittle<std::uint16_t>(bytes, at::kStartY);
    h.groupy = readLittle<std::uint16_t>(bytes, at::kGroupY);
    h.file_header_ver = readLittle<float>(bytes, at::kFileHeaderVersion);
    h.WinView_id = readLittle<std::int32_t>(bytes, at::kIdentifier);
    h.polynom_order = readLittle<std::uint8_t>(bytes, at::kPolynomOrder);
    for (std::size_t k = 0; k < std::size(h.polynom_coeff); ++k) {
        // The last coefficient starts at 3263 + 8 * 5 = 3303 and ends at 3311, where the laser
        // position begins.
        h.polynom_coeff[k] =
            readLittle<double>(bytes, at::kPolynomCoefficients + sizeof(double) * k);
    }
    h.laser_position = readLittle<double>(bytes, at::kLaserPosition);
    return h;
}

HeaderRead readSpeHeader(const ByteSource& source) {
    std::uint8_t buffer[kSpeHeaderSize];
    HeaderRead read;
    read.bytesRead = source.read(0, buffer);
    // The buffer is not initialised, so the span must stop at bytesRead.
    read.header = parseSpeHeader(std::span<const std::uint8_t>(buffer, read.bytesRead));
    return read;
}

bool identifierOk(const HeaderRead& read) {
    return read.bytesRead >= kIdentifierEnd && read.header.WinView_id == kSpeIdentifier;
}

SampleLayout headerSampleLayout(const SpeHeader& header) {
    SampleLayout layout;
    layout.type = sampleType(header.datatype);
    layout.pixels = header.xdim;
    if (layout.pixels == 0) {
        // For example, a NumFrames of 65538 (0x10002) gives 2 frames.
        layout.frames = header.NumFrames & 0xFFFFu;
    } else {
        layout.frames = header.NumFrames;
        layout.rows = std::max<std::size_t>(header.ydim, 1);
    }
    // Needs the final row count, so it comes after both branches.
    layout.frameStride = layout.rows * layout.rowBytes();
    return layout;
}

}  // namespace quenlix
