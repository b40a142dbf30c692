#include "SpectrumTable.h"

#include <cmath>

#include "FixedFormat.h"
#include "TCurveFit.h"

namespace quenlix {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr double kIntensityThreshold = 1100.0;
constexpr long double kNanometresPerCentimetre = 10000000.0L;
constexpr std::size_t kFlushSize = std::size_t{1} << 20;

const char* xLabel(XUnit unit) {
    switch (unit) {
        case kUnitWavelength:
            return "x-data = Wavelength  [nm] ";
        case kUnitWavenumber:
            return "x-data = Wavenumber [/cm] ";
        case kUnitRamanShift:
            return "x-data = Raman shift[/cm] ";
        default:
            return "";
    }
}

long double requireFinite(long double value) {
    if (std::isnan(value)) {
        throw FloatingPointFault(fault::kInvalid);
    }
    if (std::isinf(value)) {
        throw FloatingPointFault(fault::kOverflow);
    }
    return value;
}

long double reciprocal(long double value) {
    if (value == 0.0L) {
        throw FloatingPointFault(fault::kDivisionByZero);
    }
    return 1.0L / value;
}

// A value of the extended type stored into a double, as the x87 store does it: a finite value
// that rounds beyond the double range overflows; infinities and NaNs are stored as they are.
double storeDouble(long double value) {
    // Halfway between the largest double and 2^1024: from here on rounding gives infinity.
    constexpr long double kOverflowFrom = 0x1.fffffffffffff8p1023L;
    if (std::isfinite(value) && std::fabs(value) >= kOverflowFrom) {
        throw FloatingPointFault(fault::kOverflow);
    }
    return static_cast<double>(value);
}

long double xValue(double wavelength, double laserLine, XUnit unit) {
    // Every unit needs the wavelength as a number, checked before the unit is applied: else
    // 1 / λ would turn an infinite wavelength (from the calibration or a footer's list) into a
    // wavenumber of 0.
    requireFinite(wavelength);
    switch (unit) {
        case kUnitWavenumber:
            return requireFinite(reciprocal(wavelength) * kNanometresPerCentimetre);
        case kUnitRamanShift: {
            // An infinite laser line would give 1 / laser = 0 and so the absolute wavenumber
            // under the Raman label: a wrong table. Like a NaN one, it is no line to shift from.
            if (!std::isfinite(laserLine)) {
                throw FloatingPointFault(fault::kInvalid);
            }
            const long double laserTerm = reciprocal(laserLine);
            return requireFinite((laserTerm - reciprocal(wavelength)) * kNanometresPerCentimetre);
        }
        default:
            return wavelength;
    }
}

// Only finite samples of the first frame above 1100 switch the table to thousands of counts.
bool needsThousands(const SampleBlock& samples) {
    const std::size_t pixels = samples.layout().pixels;
    for (std::size_t j = 0; j < pixels && samples.has(0, j); ++j) {
        const double value = samples.valueAt(0, j);
        if (std::isfinite(value) && value > kIntensityThreshold) {
            return true;
        }
    }
    return false;
}

std::vector<long double> xColumn(const SpeHeader& header, const SpeFooter* footer,
                                 const SampleLayout& layout, XUnit unit) {
    if (footer == nullptr) {
        return xValues(header, layout, unit);
    }
    return xValues(footer->wavelengths, footer->laserLine.value_or(header.laser_position), unit);
}

// Newer files leave the header's exposure at 0 and keep it, in milliseconds, in the footer.
long double exposureSeconds(const SpeHeader& header, const SpeFooter* footer) {
    if (header.exp_sec == 0.0f && footer != nullptr && footer->exposureMilliseconds) {
        return *footer->exposureMilliseconds / 1000.0L;
    }
    return header.exp_sec;
}

void appendCell(std::string& out, const SampleBlock& samples, std::size_t frame, std::size_t pixel,
                bool thousands) {
    if (!samples.has(frame, pixel)) {
        return;  // a sample the file does not hold: an empty cell
    }
    if (samples.isInteger()) {
        appendScaledInteger(out, samples.integerAt(frame, pixel), thousands);
    } else {
        const long double value = samples.valueAt(frame, pixel);
        appendFixed(out, thousands ? value / 1000.0L : value, 5, 3);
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

void rebaseCalibration(const SpeHeader& header, double (&coefficients)[6]) {
    const int order = header.polynom_order;
    double fromHeader[6] = {};
    for (int k = 0; k <= order && k < 6; ++k) {
        fromHeader[k] = header.polynom_coeff[k];
    }
    TCurveFit fit;
    fit.clear();
    for (std::size_t i = 1; i <= header.xDimDet; ++i) {
        fit.addPoint(static_cast<double>(i - 1), storeDouble(evaluateCalibration(fromHeader, i)));
    }
    // Zero-filled for every file: when there are too few points for a fit it stays so, and the
    // coefficients become 0.
    double fitted[99] = {};
    double fitQuality = 0.0;
    fit.fitPolynomial(order, fitted, fitQuality);
    for (int k = 0; k < 6; ++k) {
        coefficients[k] = k <= order ? fitted[k] : 0.0;
    }
}

std::vector<long double> xValues(const SpeHeader& header, const SampleLayout& layout, XUnit unit) {
    double coefficients[6];
    rebaseCalibration(header, coefficients);
    const double binning = header.groupx;
    const double firstPixel = header.startx - 1.0;
    std::vector<long double> values(layout.pixels);
    for (std::size_t j = 0; j < layout.pixels; ++j) {
        // The centre of stored pixel j on the detector, counted from 0; an even binning puts it
        // halfway between two detector pixels.
        const double centre = static_cast<double>(j) * binning + (binning - 1.0) / 2.0 + firstPixel;
        // λ is stored as a double (Part 1.3, step 8.2).
        const double wavelength = storeDouble(evaluateCalibration(coefficients, centre));
        values[j] = xValue(wavelength, header.laser_position, unit);
    }
    return values;
}

std::vector<long double> xValues(std::span<const double> wavelengths, double laserLine,
                                 XUnit unit) {
    std::vector<long double> values(wavelengths.size());
    for (std::size_t j = 0; j < wavelengths.size(); ++j) {
        values[j] = xValue(wavelengths[j], laserLine, unit);
    }
    return values;
}

void writeSpectrumTable(const SpeHeader& header, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out) {
    writeSpectrumTable(header, nullptr, samples, names, unit, out);
}

void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out) {
    const std::vector<long double> xs = xColumn(header, footer, samples.layout(), unit);
    const bool thousands = needsThousands(samples);
    const std::size_t frames = samples.framesPresent();
    const std::string fileName = names.baseName + names.extension;

    std::string text;
    text.reserve(kFlushSize + 4096);
    text += fileName + " Calib from " + fileName + " History Cosm" + kLineEnd;
    text += xLabel(unit);
    text += thousands ? "y-data = Intensity[kcounts / " : "y-data = Intensity[counts / ";
    appendFixed(text, exposureSeconds(header, footer), 2, 1);
    text += "s]";
    text += kLineEnd;
    text += "cm";
    for (std::size_t k = 1; k <= frames; ++k) {
        text += "\tint" + std::to_string(k);
    }
    text += kLineEnd;

    for (std::size_t j = 0; j < xs.size(); ++j) {
        appendFixed(text, xs[j], 5, 3);
        for (std::size_t u = 0; u < frames; ++u) {
            text += '\t';
            appendCell(text, samples, u, j, thousands);
        }
        text += kLineEnd;
        if (text.size() >= kFlushSize) {
            out.write(text.data(), text.size());
            text.clear();
        }
    }
    out.write(text.data(), text.size());
}

}  // namespace quenlix
