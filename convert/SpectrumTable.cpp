#include "SpectrumTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "CellFormat.h"
#include "FixedFormat.h"
#include "TCurveFit.h"

namespace quenlix {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr double kIntensityThreshold = 1100.0;
constexpr long double kNanometresPerCentimetre = 10000000.0L;
constexpr std::size_t kFlushSize = std::size_t{1} << 18;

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

long double reciprocal(long double value, const char* causeWhenZero) {
    if (value == 0.0L) {
        throw FloatingPointFault(fault::kDivisionByZero, causeWhenZero);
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
            return requireFinite(reciprocal(wavelength, fault::kNoWavelengthCalibration) *
                                 kNanometresPerCentimetre);
        case kUnitRamanShift: {
            // An infinite laser line would give 1 / laser = 0 and so the absolute wavenumber
            // under the Raman label: a wrong table. Like a NaN one, it is no line to shift from.
            if (!std::isfinite(laserLine)) {
                throw FloatingPointFault(fault::kInvalid);
            }
            const long double laserTerm = reciprocal(laserLine, fault::kLaserLineZero);
            return requireFinite(
                (laserTerm - reciprocal(wavelength, fault::kNoWavelengthCalibration)) *
                kNanometresPerCentimetre);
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

// The table's text collects in one block that goes to the sink whenever it is full. Writers take
// the cursor, write a cell of at most kMaxCellText characters behind it and hand it back through
// makeRoom(): one comparison per cell instead of a string checking its capacity per character.
class TextBlock {
  public:
    explicit TextBlock(OutputSink& sink)
        : sink_(sink), storage_(new char[kFlushSize + kSlack]), cursor_(storage_.get()) {}

    char* cursor() const { return cursor_; }
    void setCursor(char* cursor) { cursor_ = cursor; }

    // Where the block counts as full. Past it there is room for one more cell, a TAB and a line
    // end, so a writer checks once after each cell.
    char* fullAt() const { return storage_.get() + kFlushSize; }
    char* makeRoom(char* cursor) { return cursor < fullAt() ? cursor : flush(cursor); }

    // Hands the text up to `cursor` to the sink; returns the start of the emptied block.
    char* flush(char* cursor) {
        sink_.write(storage_.get(), static_cast<std::size_t>(cursor - storage_.get()));
        return storage_.get();
    }

    void append(std::string_view text) {
        while (!text.empty()) {
            const std::size_t room = storage_.get() + kFlushSize - cursor_;
            const std::size_t part = std::min(room, text.size());
            cursor_ = std::copy_n(text.data(), part, cursor_);
            text.remove_prefix(part);
            cursor_ = makeRoom(cursor_);
        }
    }

    void finish() { cursor_ = flush(cursor_); }

  private:
    // A cell, its TAB and a line end.
    static constexpr std::size_t kSlack = kMaxCellText + 8;

    OutputSink& sink_;
    std::unique_ptr<char[]> storage_;
    char* cursor_;
};

template <typename Sample>
Sample load(const std::uint8_t* p) {
    Sample value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// A file stores frame after frame, a table row takes one sample of every frame: walked row by
// row, each sample would be a cache miss of its own. So the samples are first copied, for a
// tile of rows at a time, from each frame's cache line into per-row runs; a frame's line is then
// fetched once per tile instead of once per row.
template <typename Sample>
class RowTile {
  public:
    static constexpr std::size_t kRows = 64 / sizeof(Sample);  // one cache line of each frame

    RowTile(const SampleBlock& samples, std::size_t frames)
        : data_(samples.data()),
          stride_(samples.layout().frameStride),
          frames_(frames),
          runs_(kRows * frames) {}

    // Copies rows first .. first + count - 1 (count <= kRows) of every frame.
    void gather(std::size_t first, std::size_t count) {
        // Frames to prefetch ahead: the hardware does not follow a stride this long across pages.
        constexpr std::size_t kAhead = 24;
        const std::size_t runBytes = count * sizeof(Sample);
        for (std::size_t u = 0; u < frames_; ++u) {
            const std::size_t offset = u * stride_ + first * sizeof(Sample);
            if (u + kAhead < frames_) {
                // A frame's run may straddle two cache lines; both lie inside that frame.
                const std::size_t ahead = offset + kAhead * stride_;
                __builtin_prefetch(data_ + ahead);
                __builtin_prefetch(data_ + ahead + runBytes - 1);
            }
            for (std::size_t r = 0; r < count; ++r) {
                std::memcpy(&runs_[r * frames_ + u], data_ + offset + r * sizeof(Sample),
                            sizeof(Sample));
            }
        }
    }

    // The samples of row `first + r` in frame order.
    const Sample* run(std::size_t r) const { return runs_.data() + r * frames_; }

  private:
    const std::uint8_t* data_;
    std::size_t stride_;
    std::size_t frames_;
    std::vector<Sample> runs_;
};

// The cells of one row from a run of samples. A function of its own, so that the few values of
// this innermost loop stay in registers rather than competing with the rest of the row loop.
template <typename Sample, typename WriteTabbedCell>
[[gnu::noinline]] char* writeTabbedRun(char* p, const Sample* run, std::size_t count,
                                       WriteTabbedCell writeTabbedCell, TextBlock& block) {
    char* const full = block.fullAt();
    for (const Sample* end = run + count; run != end; ++run) {
        p = writeTabbedCell(p, *run);
        if (p >= full) [[unlikely]] {
            p = block.flush(p);
        }
    }
    return p;
}

// Writes the rows: the x value, then per frame the TAB and cell that `writeTabbedCell` makes of
// the sample. A frame that the file holds in part gets an empty cell for each missing sample.
template <typename Sample, typename WriteTabbedCell>
void writeRows(const std::vector<long double>& xs, const SampleBlock& samples, std::size_t frames,
               WriteTabbedCell writeTabbedCell, TextBlock& block) {
    const std::size_t complete = std::min(frames, samples.completeFrames());
    // Rows past the layout's pixels (an x column longer than a frame) have no samples to tile.
    const std::size_t tiled = std::min(xs.size(), samples.layout().pixels);
    RowTile<Sample> tile(samples, complete);
    // Kept in a local: every character stored through p could otherwise alias the block's
    // members, which would then be reloaded after each cell.
    char* const full = block.fullAt();
    const auto makeRoom = [full, &block](char* p) { return p < full ? p : block.flush(p); };
    char* p = block.cursor();
    for (std::size_t first = 0; first < xs.size(); first += RowTile<Sample>::kRows) {
        const std::size_t rows = std::min(RowTile<Sample>::kRows, xs.size() - first);
        const std::size_t rowsTiled = first < tiled ? std::min(rows, tiled - first) : 0;
        tile.gather(first, rowsTiled);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t j = first + r;
            p = makeRoom(writeFixedCell(p, xs[j]));
            const std::size_t fromTile = r < rowsTiled ? complete : 0;
            p = writeTabbedRun(p, tile.run(r), fromTile, writeTabbedCell, block);
            for (std::size_t u = fromTile; u < frames; ++u) {
                const std::size_t offset = u * samples.layout().frameStride + j * sizeof(Sample);
                if (samples.has(u, j)) {
                    p = writeTabbedCell(p, load<Sample>(samples.data() + offset));
                } else {
                    *p++ = '\t';
                }
                p = makeRoom(p);
            }
            *p++ = '\r';
            *p++ = '\n';
            p = makeRoom(p);
        }
    }
    block.setCursor(p);
}

template <typename Sample>
void writeIntegerRows(const std::vector<long double>& xs, const SampleBlock& samples,
                      std::size_t frames, bool thousands, TextBlock& block) {
    if (thousands) {
        writeRows<Sample>(
            xs, samples, frames,
            [](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, true); }, block);
    } else {
        writeRows<Sample>(
            xs, samples, frames,
            [](char* p, Sample s) { return writeTabbedScaledIntegerCell(p, s, false); }, block);
    }
}

void writeFloatRows(const std::vector<long double>& xs, const SampleBlock& samples,
                    std::size_t frames, bool thousands, TextBlock& block) {
    if (thousands) {
        writeRows<float>(
            xs, samples, frames,
            [](char* p, float s) {
                *p++ = '\t';
                return writeFloatThousandthsCell(p, s);
            },
            block);
    } else {
        writeRows<float>(
            xs, samples, frames,
            [](char* p, float s) {
                *p++ = '\t';
                return writeFloatCell(p, s);
            },
            block);
    }
}

void writeAllRows(const std::vector<long double>& xs, const SampleBlock& samples,
                  std::size_t frames, bool thousands, TextBlock& block) {
    switch (samples.layout().type) {
        case SampleType::Float32:
            return writeFloatRows(xs, samples, frames, thousands, block);
        case SampleType::Int32:
            return writeIntegerRows<std::int32_t>(xs, samples, frames, thousands, block);
        case SampleType::UInt32:
            return writeIntegerRows<std::uint32_t>(xs, samples, frames, thousands, block);
        case SampleType::Int16:
            return writeIntegerRows<std::int16_t>(xs, samples, frames, thousands, block);
        case SampleType::UInt16:
            return writeIntegerRows<std::uint16_t>(xs, samples, frames, thousands, block);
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
    // One fitter per thread, cleared for every file, so that it keeps its point storage: a fresh
    // fitter allocates a large detector's points anew for every file, and the page faults of that
    // took longer than the fit itself.
    thread_local TCurveFit fit;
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
        // The wavelength is kept as a double before the unit is applied.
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

    TextBlock block(out);
    block.append(fileName + " Calib from " + fileName + " History Cosm" + kLineEnd);
    block.append(xLabel(unit));
    block.append(thousands ? "y-data = Intensity[kcounts / " : "y-data = Intensity[counts / ");
    block.append(formatFixed(exposureSeconds(header, footer), 2, 1));
    block.append("s]");
    block.append(kLineEnd);
    block.append("cm");
    for (std::size_t k = 1; k <= frames; ++k) {
        block.append("\tint" + std::to_string(k));
    }
    block.append(kLineEnd);
    writeAllRows(xs, samples, frames, thousands, block);
    block.finish();
}

}  // namespace quenlix
