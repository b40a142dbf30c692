#include "axis/XAxis.h"

#include <algorithm>
#include <cmath>

#include "axis/TCurveFit.h"

namespace quenlix {

namespace {

constexpr long double kNanometresPerCentimetre = 10000000.0L;

long double requireFinite(long double value) {
    if (std::isnan(value)) {
        throw FloatingPointFault(Failure::Invalid);
    }
    if (std::isinf(value)) {
        throw FloatingPointFault(Failure::Overflow);
    }
    return value;
}

long double reciprocal(long double value, Failure failureWhenZero) {
    if (value == 0.0L) {
        throw FloatingPointFault(failureWhenZero);
    }
    return 1.0L / value;
}

// A value of the extended type stored into a double, as the x87 store does it: a finite value
// that rounds beyond the double range overflows; infinities and NaNs are stored as they are.
double storeDouble(long double value) {
    // Halfway between the largest double and 2^1024: from here on rounding gives infinity.
    constexpr long double kOverflowFrom = 0x1.fffffffffffff8p1023L;
    if (std::isfinite(value) && std::fabs(value) >= kOverflowFrom) {
        throw FloatingPointFault(Failure::Overflow);
    }
    return static_cast<double>(value);
}

long double xValue(double wavelength, double laserLine, XUnit unit) {
    // Every unit needs the wavelength as a number, checked before the unit is applied: else
    // 1 / λ would turn an infinite wavelength (from the calibration or a footer's list) into a
    // wavenumber of 0.
    requireFinite(wavelength);
    switch (unit) {
        case XUnit::Wavenumber:
            return requireFinite(reciprocal(wavelength, Failure::DivisionByZeroNoCalibration) *
                                 kNanometresPerCentimetre);
        case XUnit::RamanShift: {
            // An infinite laser line would give 1 / laser = 0 and so the absolute wavenumber
            // under the Raman label: a wrong table. Like a NaN one, it is no line to shift from.
            if (!std::isfinite(laserLine)) {
                throw FloatingPointFault(Failure::Invalid);
            }
            const long double laserTerm = reciprocal(laserLine, Failure::DivisionByZeroLaserLine);
            return requireFinite(
                (laserTerm - reciprocal(wavelength, Failure::DivisionByZeroNoCalibration)) *
                kNanometresPerCentimetre);
        }
        default:
            return wavelength;
    }
}

}  // namespace

long double evaluateCalibration(const double (&coefficients)[6], long double x) {
    long double result = coefficients[5];
    for (int k = 4; k >= 0; --k) {
        result = result * x + coefficients[k];
    }
    return result;
}

void rebaseCalibration(const SpeHeader& header, double (&coefficients)[6], TCurveFit& fit) {
    const int order = header.polynom_order;
    double fromHeader[6] = {};
    for (int k = 0; k <= order && k < 6; ++k) {
        fromHeader[k] = header.polynom_coeff[k];
    }
    fit.clear();
    for (std::size_t i = 1; i <= header.xDimDet; ++i) {
        fit.addPoint(static_cast<double>(i - 1), storeDouble(evaluateCalibration(fromHeader, i)));
    }
    // Zero-filled for every file: when there are too few points for a fit it stays so, and the
    // coefficients become 0.
    double fitted[TCurveFit::kMaxOrder + 1] = {};
    double fitQuality = 0.0;
    fit.fitPolynomial(order, fitted, fitQuality);
    for (int k = 0; k < 6; ++k) {
        coefficients[k] = k <= order ? fitted[k] : 0.0;
    }
}

void rebaseCalibration(const SpeHeader& header, double (&coefficients)[6]) {
    TCurveFit fit;
    rebaseCalibration(header, coefficients, fit);
}

bool hasWavelengthCalibration(const SpeHeader& header) {
    const std::size_t inUse = std::min<std::size_t>(header.polynom_order, 5) + 1;
    return std::any_of(header.polynom_coeff, header.polynom_coeff + inUse,
                       [](double coefficient) { return coefficient != 0.0; });
}

bool xColumnInPixels(const SpeHeader& header, const SpeFooter* footer, XUnit unit) {
    return unit == XUnit::Wavelength && footer == nullptr && !hasWavelengthCalibration(header);
}

std::vector<long double> xValues(const SpeHeader& header, const SampleLayout& layout, XUnit unit,
                                 TCurveFit& fit) {
    // Unset region fields (0) describe the plain case: from the first detector pixel, unbinned.
    const double binning = std::max<std::uint16_t>(header.groupx, 1);
    const double firstPixel = std::max<std::uint16_t>(header.startx, 1) - 1.0;
    // The centre of stored pixel j on the detector, counted from 0; an even binning puts it
    // halfway between two detector pixels.
    const auto centreOf = [&](std::size_t j) {
        return static_cast<double>(j) * binning + (binning - 1.0) / 2.0 + firstPixel;
    };
    if (xColumnInPixels(header, nullptr, unit)) {
        // A column of zeros would pass for wavelengths; the pixel numbers at least place each row.
        std::vector<long double> pixels(layout.pixels);
        for (std::size_t j = 0; j < layout.pixels; ++j) {
            pixels[j] = centreOf(j) + 1.0;
        }
        return pixels;
    }
    // Without more detector pixels than the order there is nothing to re-base over; the header's
    // polynomial is then evaluated at the centres counted from 1 instead, which gives the
    // re-based values up to rounding far below the printed precision.
    const bool rebased = header.xDimDet > header.polynom_order;
    double coefficients[6] = {};
    if (rebased) {
        rebaseCalibration(header, coefficients, fit);
    } else {
        // Orders above 5 are rejected with the file; the six stored coefficients bound the copy.
        std::copy_n(header.polynom_coeff, std::min<std::size_t>(header.polynom_order, 5) + 1,
                    coefficients);
    }
    const double fromZero = rebased ? 0.0 : 1.0;
    std::vector<long double> values(layout.pixels);
    for (std::size_t j = 0; j < layout.pixels; ++j) {
        const double centre = centreOf(j);
        // The wavelength is kept as a double before the unit is applied.
        const double wavelength = storeDouble(evaluateCalibration(coefficients, centre + fromZero));
        values[j] = xValue(wavelength, header.laser_position, unit);
    }
    return values;
}

std::vector<long double> xValues(const SpeHeader& header, const SampleLayout& layout, XUnit unit) {
    TCurveFit fit;
    return xValues(header, layout, unit, fit);
}

std::vector<long double> xValues(std::span<const double> wavelengths, double laserLine,
                                 XUnit unit) {
    std::vector<long double> values(wavelengths.size());
    for (std::size_t j = 0; j < wavelengths.size(); ++j) {
        values[j] = xValue(wavelengths[j], laserLine, unit);
    }
    return values;
}

std::vector<long double> xColumn(const SpeHeader& header, const SpeFooter* footer,
                                 std::size_t region, XUnit unit, TCurveFit& fit) {
    if (footer == nullptr) {
        return xValues(header, headerSampleLayout(header), unit, fit);
    }
    return xValues(footer->regions.at(region).wavelengths,
                   footer->laserLine.value_or(header.laser_position), unit);
}

std::vector<long double> xColumn(const SpeHeader& header, const SpeFooter* footer,
                                 std::size_t region, XUnit unit) {
    TCurveFit fit;
    return xColumn(header, footer, region, unit, fit);
}

std::optional<Failure> xColumnFault(const SpeHeader& header, const SpeFooter* footer, XUnit unit,
                                    TCurveFit& fit) {
    // One table per footer region, or the header's one.
    const std::size_t tables = footer == nullptr ? 1 : footer->regions.size();
    try {
        for (std::size_t region = 0; region < tables; ++region) {
            xColumn(header, footer, region, unit, fit);
        }
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    return std::nullopt;
}

}  // namespace quenlix
