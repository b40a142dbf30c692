#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// A minimal valid SPE file: one frame of unsigned 16-bit samples and a linear calibration.
struct SmallSpe {
    std::uint16_t detectorWidth = 4;
    float exposureSeconds = 1.0f;
    std::uint16_t frames = 1;
    std::uint16_t startx = 1;
    std::uint16_t groupx = 1;
    std::uint8_t polynomialOrder = 1;
    std::array<double, 6> coefficients{500.0, 0.1, 0, 0, 0, 0};
    double laserLine = 488.0;
    std::vector<std::uint16_t> samples{812, 790, 805, 799};
};

// Writes the file; throws std::runtime_error when it cannot.
void writeSmallSpe(const QString& path, const SmallSpe& spe);
