/*
 * Builds an SPE file in memory and writes it in one go: a zeroed header, fields copied in at fixed
 * offsets, then the samples as little-endian words.
 */
#include "SmallSpe.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kHeaderSize = 4100;
constexpr std::int32_t kSpeIdentifier = 0x01234567;
constexpr std::int16_t kUnsigned16Samples = 3;

// The type of the argument decides how many bytes are overwritten, so it must match the width of
// the field, and the field must end within the buffer.
template <typename T>
void put(QByteArray& bytes, int offset, T value) {
    const T little = qToLittleEndian(value);
    std::memcpy(bytes.data() + offset, &little, sizeof little);
}

// The bits travel as an integer, so that the byte order is changed on the integer and not on a
// floating-point value.
void putDouble(QByteArray& bytes, int offset, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put(bytes, offset, bits);
}

void putFloat(QByteArray& bytes, int offset, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put(bytes, offset, bits);
}

}  // namespace

void writeSmallSpe(const QString& path, const SmallSpe& spe) {
    QByteArray bytes(kHeaderSize, '\0');
    put(bytes, 6, spe.detectorWidth);
    putFloat(bytes, 10, spe.exposureSeconds);
    // Samples per frame: 4 samples in 1 frame give 4. The lower bound of 1 keeps a frame count of
    // 0 from dividing by zero.
    put(bytes, 42, static_cast<std::uint16_t>(spe.samples.size() / std::max<int>(spe.frames, 1)));
    put(bytes, 108, kUnsigned16Samples);
    put(bytes, 1446, spe.frames);
    put(bytes, 1512, spe.startx);
    put(bytes, 1516, spe.groupx);
    put(bytes, 2996, kSpeIdentifier);
    put(bytes, 3101, spe.polynomialOrder);
    for (int k = 0; k < 6; ++k) {
        putDouble(bytes, 3263 + 8 * k, spe.coefficients[k]);
    }
    putDouble(bytes, 3311, spe.laserLine);
    for (const std::uint16_t sample : spe.samples) {
        const std::uint16_t little = qToLittleEndian(sample);
        bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}
