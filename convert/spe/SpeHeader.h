#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ByteSource.h"
#include "spe/SampleLayout.h"

namespace quenlix {

inline constexpr std::size_t kSpeHeaderSize = 4100;
inline constexpr std::int32_t kSpeIdentifier = 0x01234567;
inline constexpr int kMaxCalibrationOrder = 5;
inline constexpr std::size_t kDateLength = 10;
inline constexpr std::size_t kTimeLength = 7;
inline constexpr std::size_t kCommentCount = 5;
inline constexpr std::size_t kCommentLength = 80;

// Where the fields the conversion and the file's description use lie, in bytes from the start
// of the file. The date, the detector temperature, the time, the comments and the region's y
// fields are those of the published SPE 2.x header layout.
namespace header_field {
inline constexpr std::size_t kXDimDet = 6;
inline constexpr std::size_t kExposure = 10;
inline constexpr std::size_t kDate = 20;  // 10 characters, "DDMonYYYY" and a NUL
inline constexpr std::size_t kDetectorTemperature = 36;
inline constexpr std::size_t kXDim = 42;
inline constexpr std::size_t kDataType = 108;
inline constexpr std::size_t kTimeLocal = 172;  // 7 characters, "HHMMSS" and a NUL
inline constexpr std::size_t kComments = 200;   // 5 comments of 80 characters
inline constexpr std::size_t kYDim = 656;
inline constexpr std::size_t kXmlOffset = 678;
inline constexpr std::size_t kNumFrames = 1446;
inline constexpr std::size_t kStartX = 1512;
inline constexpr std::size_t kGroupX = 1516;
inline constexpr std::size_t kStartY = 1518;
inline constexpr std::size_t kGroupY = 1522;
inline constexpr std::size_t kFileHeaderVersion = 1992;
inline constexpr std::size_t kIdentifier = 2996;
inline constexpr std::size_t kPolynomOrder = 3101;
inline constexpr std::size_t kPolynomCoefficients = 3263;  // six doubles
inline constexpr std::size_t kLaserPosition = 3311;
}  // namespace header_field

// A file must supply the whole identifier to be taken for an SPE file: its header may be cut
// off after it, but not before or inside it.
inline constexpr std::size_t kIdentifierEnd = header_field::kIdentifier + sizeof(std::int32_t);

// The header fields the conversion uses. All numbers are little-endian in the file.
struct SpeHeader {
    std::uint16_t xDimDet = 0;    // detector width, the points of the re-basing fit
    float exp_sec = 0.0f;         // exposure in seconds
    char date[kDateLength] = {};  // acquisition date, "DDMonYYYY", 8-bit text
    float DetTemperature = 0.0f;  // the detector's temperature setting in degrees Celsius
    std::uint16_t xdim = 0;       // stored pixels per row, the table's rows
    std::int16_t datatype = 0;    // sample type code
    char ExperimentTimeLocal[kTimeLength] = {};         // acquisition time, "HHMMSS"
    char Comments[kCommentCount][kCommentLength] = {};  // 8-bit text, padded with NULs or blanks
    std::uint16_t ydim = 0;                             // rows per frame; 0 counts as 1
    std::uint64_t xml_offset = 0;    // where a version-3 file's XML footer starts
    std::uint32_t NumFrames = 0;     // number of frames
    std::uint16_t startx = 0;        // first region's first detector pixel, from 1
    std::uint16_t groupx = 0;        // first region's binning along x
    std::uint16_t starty = 0;        // first region's first detector row, from 1
    std::uint16_t groupy = 0;        // first region's binning along y
    float file_header_ver = 0.0f;    // 3.0 and later keep most of their data in a footer
    std::int32_t WinView_id = 0;     // the identifier 0x01234567
    std::uint8_t polynom_order = 0;  // order of the calibration polynomial
    double polynom_coeff[6] = {};    // pixel number (from 1) -> nm, constant term first
    double laser_position = 0.0;     // laser line in nm
};

struct HeaderRead {
    SpeHeader header;
    std::size_t bytesRead = 0;  // fewer than kSpeHeaderSize for a short file
};

// Takes the fields from the bytes given; fields beyond the end stay zero.
SpeHeader parseSpeHeader(std::span<const std::uint8_t> bytes);

// Reads the first 4100 bytes of the input in one block.
HeaderRead readSpeHeader(const ByteSource& source);

// True when the file supplied the whole identifier field and it holds the identifier.
bool identifierOk(const HeaderRead& read);

// `ydim` 0 counts as 1. A header without pixels (`xdim` 0) gives a table without rows whose
// headings are one per frame of the low 16 bits of `NumFrames`, as files of that kind always
// converted: there is then nothing of the 32-bit count or the rows to bound the headings by.
SampleLayout headerSampleLayout(const SpeHeader& header);

}  // namespace quenlix
