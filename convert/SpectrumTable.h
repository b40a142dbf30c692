#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "OutputFile.h"
#include "SpeFile.h"
#include "SpeFooter.h"
#include "XUnit.h"

namespace quenlix {

// A floating-point operation the table cannot carry out, with the run-time's German message
// (what()) and, where the table knows it, the value of the file that caused it (cause(), else
// empty): the error box shows the bare message, the summary and the console add the cause.
class FloatingPointFault : public std::runtime_error {
  public:
    explicit FloatingPointFault(const char* message, std::string cause = {})
        : std::runtime_error(message), cause_(std::move(cause)) {}

    const std::string& cause() const { return cause_; }

  private:
    std::string cause_;
};

namespace fault {
inline constexpr const char* kDivisionByZero = "Gleitkommadivision durch Null";
inline constexpr const char* kOverflow = "Gleitkommaüberlauf";
inline constexpr const char* kInvalid = "Ungültige Gleitkommaoperation";

// Causes of a division by zero.
inline constexpr const char* kLaserLineZero = "Laserlinie 0 nm";
inline constexpr const char* kNoWavelengthCalibration = "keine Wellenlängenkalibrierung";
}  // namespace fault

// The calibration polynomial, constant term first, evaluated by Horner's scheme from c5 in
// 80-bit extended precision.
long double evaluateCalibration(const double (&coefficients)[6], long double x);

// The header's polynomial takes detector pixels counted from 1; the table needs them counted
// from 0. Re-based by a least-squares fit of the header's order through xDimDet points.
// Throws FloatingPointFault ("Gleitkommaüberlauf") when a point's value overflows a double.
void rebaseCalibration(const SpeHeader& header, double (&coefficients)[6]);

// The x column: one value per stored pixel in the chosen unit. Throws FloatingPointFault for a
// division by zero or a result that is not a finite number.
std::vector<long double> xValues(const SpeHeader& header, const SampleLayout& layout, XUnit unit);

// The x column from a wavelength per stored pixel, as a footer lists them. The same faults.
std::vector<long double> xValues(std::span<const double> wavelengths, double laserLine, XUnit unit);

struct TableNames {
    std::string baseName;
    std::string extension;
};

// Writes the whole table: three header lines and a row per stored pixel, CR LF line ends.
// Throws FloatingPointFault before writing anything when the x column cannot be computed.
void writeSpectrumTable(const SpeHeader& header, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out);

// The x column of the table of region `region` (from 0): from the footer's wavelengths of that
// region, or without a usable footer (nullptr; region 0 only) from the header's calibration.
// Throws FloatingPointFault as xValues does.
std::vector<long double> xColumn(const SpeHeader& header, const SpeFooter* footer,
                                 std::size_t region, XUnit unit);

// The table of one region, its x column computed beforehand (so that every region's column can
// be checked before any table is written). The footer's laser line replaces the header's, and
// its exposure stands in where the header's is 0.
void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const std::vector<long double>& xs, const SampleBlock& samples,
                        const TableNames& names, XUnit unit, OutputSink& out);

// The same for the first region of a file with a usable footer (or none: nullptr).
void writeSpectrumTable(const SpeHeader& header, const SpeFooter* footer,
                        const SampleBlock& samples, const TableNames& names, XUnit unit,
                        OutputSink& out);

}  // namespace quenlix
