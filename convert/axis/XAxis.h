#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "axis/TCurveFit.h"
#include "axis/XUnit.h"
#include "outcome/Failure.h"
#include "spe/SampleLayout.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"

// The x axis of a table: the x value of every stored pixel in the chosen unit, from the header's
// calibration polynomial or from a footer's wavelength list, and the floating-point faults that
// stop a table before anything of it is written.

namespace quenlix {

// A floating-point operation the x column cannot carry out. what() is the fault's own message,
// as the error box shows it; failure() says which fault, with its cause where one is known.
class FloatingPointFault : public std::runtime_error {
  public:
    explicit FloatingPointFault(Failure failure)
        : std::runtime_error(faultMessage(failure)), failure_(failure) {}

    Failure failure() const { return failure_; }

  private:
    Failure failure_;
};

// The calibration polynomial, constant term first, evaluated by Horner's scheme from c5 in
// 80-bit extended precision.
long double evaluateCalibration(const double (&coefficients)[6], long double x);

// The header's polynomial takes detector pixels counted from 1; the table needs them counted
// from 0. Re-based by a least-squares fit of the header's order through xDimDet points.
// Throws FloatingPointFault (Failure::Overflow) when a point's value overflows a double.
// `fit` is cleared first: one kept from file to file keeps its point storage (a fresh fitter
// allocates a large detector's points anew for every file, and the page faults of that cost
// more than the fit itself; bench/README.md: kept fitter). Without one, a fitter of its own is
// used.
void rebaseCalibration(const SpeHeader& header, double (&coefficients)[6], TCurveFit& fit);
void rebaseCalibration(const SpeHeader& header, double (&coefficients)[6]);

// Whether the header's polynomial gives wavelengths: some coefficient in use is not 0.
bool hasWavelengthCalibration(const SpeHeader& header);

// Whether the x column holds detector pixel numbers: wavelengths asked for (the unit with its
// label) from a file converted from its header that has no wavelength calibration.
bool xColumnInPixels(const SpeHeader& header, const SpeFooter* footer, XUnit unit);

// The x column: one value per stored pixel in the chosen unit; without a wavelength calibration
// the unit nm gets the detector pixel number, counted from 1, the calibration would have been
// evaluated at. Throws FloatingPointFault for a
// division by zero or a result that is not a finite number.
std::vector<long double> xValues(const SpeHeader& header, const SampleLayout& layout, XUnit unit,
                                 TCurveFit& fit);
std::vector<long double> xValues(const SpeHeader& header, const SampleLayout& layout, XUnit unit);

// The x column from a wavelength per stored pixel, as a footer lists them. The same faults.
std::vector<long double> xValues(std::span<const double> wavelengths, double laserLine, XUnit unit);

// The x column of the table of region `region` (from 0): from the footer's wavelengths of that
// region, or without a usable footer (nullptr; region 0 only) from the header's calibration.
// Throws FloatingPointFault as xValues does; `fit` as rebaseCalibration takes it.
std::vector<long double> xColumn(const SpeHeader& header, const SpeFooter* footer,
                                 std::size_t region, XUnit unit, TCurveFit& fit);
std::vector<long double> xColumn(const SpeHeader& header, const SpeFooter* footer,
                                 std::size_t region, XUnit unit);

// Why the file gets no x column in `unit`: the fault of the first table whose column fails, found
// by computing every table's column as the conversion does; nothing when each one has its column.
// `fit` as rebaseCalibration takes it.
std::optional<Failure> xColumnFault(const SpeHeader& header, const SpeFooter* footer, XUnit unit,
                                    TCurveFit& fit);

}  // namespace quenlix
