/*
 * Checks the polynomial least-squares fit of TCurveFit against wavelength calibrations,
 * hand-computed answers and inputs it must refuse. Points go in through addPoint; fitPolynomial
 * then returns whether it succeeded and, if so, writes the coefficients, lowest power first, and a
 * quality figure. Both outputs are preset to a sentinel, which lets the tests tell written entries
 * from untouched ones. Reference values come from evaluating the known polynomial in long double
 * and rounding to double only when a point is added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "axis/TCurveFit.h"

namespace quenlix {
namespace {

using Real = long double;
using Coefficients = std::array<double, TCurveFit::kMaxOrder + 1>;

// Must be finite, since untouched entries are found with == and a NaN never equals itself. It must
// also differ from any coefficient or quality the cases can produce.
constexpr double kSentinel = -12345.678;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Coefficients filledWithSentinel() {
    Coefficients c;
    c.fill(kSentinel);
    return c;
}

// Horner from the highest coefficient, in extended precision, as the conversion evaluates.
Real horner(std::span<const double> coefficients, Real x) {
    // For the coefficients {3, 0.5} and x = 2, value goes 0, 0.5, then 0.5 * 2 + 3 = 4. An empty
    // span gives 0.
    Real value = 0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
        value = value * x + *c;
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Re-basing a wavelength calibration: points (i - 1, P(i)) for the pixels i = 1..width, fitted
// with the order of P, must reproduce P(p + 1) at p = 0..width - 1 to 1e-11 relative.

struct Calibration {
    const char* name;
    std::array<double, 6> c;  // wavelength in nm of pixel i: c0 + c1 i + ... + c5 i^5
};

// All are monotone over 1340 pixels. For wider detectors the curvature terms are stretched
// (c_k scaled by (1340 / width)^(k - 1)) so the curve keeps its shape instead of exploding.
const Calibration kCalibrations[] = {
    {"Typical", {546.07, 0.1234, -2.5e-6, 1.3e-9, -4.1e-13, 2.2e-17}},
    {"BlueWide", {200.0, 0.5, -1e-5, 1e-9, 1e-13, 1e-17}},
    {"RedNarrow", {1000.0, 0.01, 1e-5, -1e-9, 1e-13, -1e-17}},
    // Extreme: the smallest dispersion with the largest curvature terms, so at the far end of the
    // detector most of the wavelength comes from the c2..c5 terms and the fit must get the small
    // high-order coefficients right, not just the line.
    {"CurvatureDominated", {200.0, 0.01, 1e-5, 1e-9, 1e-13, 1e-17}},
    // Extreme: a mirrored readout with wavelength falling along the detector; over 65535 pixels
    // it drops from 1000 nm to about 300 nm, so the relative error is judged against shrinking
    // values and a negative slope.
    {"Reversed", {1000.0, -0.01, -1e-7, 1e-11, -1e-15, 1e-19}},
};

// Every scaled term ends up growing linearly with the width, because c_k width^k becomes c_k
// 1340^(k - 1) width. At 65535 pixels stretch is about 0.0204, so c2 shrinks to about 2% and c3 to
// about 0.04%. The constant and the slope are never scaled, and order may be at most 5, the last
// index of the calibration.
std::vector<double> calibrationForWidth(const Calibration& calibration, int order, int width) {
    // The cap at 1 leaves the coefficients unchanged for detectors of 1340 pixels or fewer.
    const Real stretch = std::min<Real>(1, 1340.0L / width);
    std::vector<double> c(calibration.c.begin(), calibration.c.begin() + order + 1);
    for (int k = 2; k <= order; ++k) {
        c[k] = static_cast<double>(c[k] * std::pow(stretch, k - 1));
    }
    return c;
}

// Worst relative difference between the fitted polynomial and the calibration over all pixels;
// infinite when the fit is refused.
Real worstRelativeError(const std::vector<double>& calibration, int width) {
    // The order follows from the number of coefficients, so calibration must not be empty. Its
    // values must not be zero at any pixel either, because the error is divided by them.
    const int order = static_cast<int>(calibration.size()) - 1;
    TCurveFit fit;
    for (int i = 1; i <= width; ++i) {
        // Rounding to double puts a relative error of up to about 1e-16 into each ordinate, so the
        // fit cannot be expected to match exactly.
        fit.addPoint(i - 1, static_cast<double>(horner(calibration, i)));
    }
    Coefficients fitted = filledWithSentinel();
    double quality = kSentinel;
    // Infinity fails the caller's upper bound, so a refused fit shows up as a failed case.
    if (!fit.fitPolynomial(order, fitted, quality)) {
        return std::numeric_limits<Real>::infinity();
    }
    // Entries above the order still hold the sentinel and would ruin the evaluation, so only the
    // first order + 1 are used.
    const std::span<const double> q(fitted.data(), order + 1);
    Real worst = 0;
    for (int p = 0; p < width; ++p) {
        const Real expected = horner(calibration, p + 1);
        worst = std::max(worst, std::fabs(horner(q, p) - expected) / std::fabs(expected));
    }
    return worst;
}

struct RebaseCase {
    Calibration calibration;
    int order;
};

// Printed by GoogleTest in the test list and when a case fails.
void PrintTo(const RebaseCase& c, std::ostream* os) {
    *os << c.calibration.name << ", order " << c.order;
}

class CalibrationRebase : public ::testing::TestWithParam<RebaseCase> {};

// The width order + 1 gives exactly as many points as coefficients, the fewest that determine the
// polynomial. Widths that are too small for the order, such as 2 from order 2 on, are skipped
// here; the refusal tests cover them.
TEST_P(CalibrationRebase, ReproducesCalibrationForAllDetectorWidths) {
    const auto& [calibration, order] = GetParam();
    for (int width : {order + 1, 2, 17, 1024, 1340, 4096, 65535}) {
        if (width <= order) {
            continue;
        }
        SCOPED_TRACE("width " + std::to_string(width));
        EXPECT_LT(worstRelativeError(calibrationForWidth(calibration, order, width), width), 1e-11);
    }
}

// Each calibration is cut off after every order from 0 to 5, so five calibrations give 30 cases.
std::vector<RebaseCase> allRebaseCases() {
    std::vector<RebaseCase> cases;
    for (const Calibration& calibration : kCalibrations) {
        for (int order = 0; order <= 5; ++order) {
            cases.push_back({calibration, order});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OrdersAndCalibrations, CalibrationRebase,
                         ::testing::ValuesIn(allRebaseCases()),
                         [](const ::testing::TestParamInfo<RebaseCase>& info) {
                             // Yields names such as TypicalOrder3. GoogleTest requires them to be
                             // unique and free of spaces and punctuation, which also restricts the
                             // calibration names.
                             return std::string(info.param.calibration.name) + "Order" +
                                    std::to_string(info.param.order);
                         });

// ---------------------------------------------------------------------------------------------
// Known least-squares answers.

TCurveFit fitterWith(std::span<const double> xs, std::span<const double> ys) {
    // Both spans must have the same length, since ys is read with the indices of xs. Empty spans
    // give a fit without points.
    TCurveFit fit;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        fit.addPoint(xs[i], ys[i]);
    }
    return fit;
}

// The quality is the root mean square of the residuals, divided by the number of points rather
// than the degrees of freedom. For the ordinates 1, 2, 3, 10 the mean is 4 and the squared
// residuals are 9, 4, 1 and 36; their sum of 50 over 4 points gives sqrt(12.5). The expected list
// needs order + 1 entries.
struct KnownFit {
    const char* what;
    std::vector<double> xs;
    std::vector<double> ys;
    int order;
    std::vector<double> expected;
    double expectedQuality;
};

// The far abscissae lie on (x - 1e6)^2, which expands to 1e12 - 2e6 x + x^2. Large terms nearly
// cancel there, so small errors in the coefficients would swamp ordinates of 0 to 16.
const KnownFit kKnownFits[] = {
    {"exact line, uneven negative and fractional abscissae",
     {-2, 0, 1.5, 7},
     {2, 3, 3.75, 6.5},
     1,
     {3, 0.5},
     0},
    {"order 0 is the mean", {0, 1, 2, 3}, {1, 2, 3, 10}, 0, {4}, std::sqrt(12.5)},
    {"line that cannot pass through the points",
     {0, 1, 2},
     {0, 1, 0},
     1,
     {1.0 / 3, 0},
     std::sqrt(2.0 / 9)},
    {"duplicate abscissae weigh in with their mean",
     {0, 0, 1, 1, 2, 2},
     {1, 3, 2, 4, 3, 5},
     1,
     {2, 1},
     1},
    {"all points at one abscissa allow order 0", {5, 5, 5}, {1, 2, 6}, 0, {3}, std::sqrt(14.0 / 3)},
    {"exact parabola through its three points", {-1, 0, 1}, {6, 1, 0}, 2, {1, -3, 2}, 0},
    {"abscissae far from zero (needs centring)",
     {1e6, 1e6 + 1, 1e6 + 2, 1e6 + 3, 1e6 + 4},
     {0, 1, 4, 9, 16},
     2,
     {1e12, -2e6, 1},
     0},
};

TEST(CurveFitKnownAnswers, MatchLeastSquaresSolution) {
    for (const KnownFit& known : kKnownFits) {
        SCOPED_TRACE(known.what);
        const TCurveFit fit = fitterWith(known.xs, known.ys);
        Coefficients c = filledWithSentinel();
        double quality = kSentinel;
        ASSERT_TRUE(fit.fitPolynomial(known.order, c, quality));
        for (int k = 0; k <= known.order; ++k) {
            // The tolerance is absolute for expected values up to 1 and relative above that: a
            // coefficient of 1e12 may be off by 0.1, one of 0 only by 1e-13.
            const double tolerance = 1e-13 * std::max(1.0, std::fabs(known.expected[k]));
            EXPECT_NEAR(c[k], known.expected[k], tolerance) << "coefficient " << k;
        }
        EXPECT_NEAR(quality, known.expectedQuality, 1e-12);
    }
}

TEST(CurveFitKnownAnswers, HighOrdersRecoverTheirPolynomial) {
    // Nine entries serve orders up to 8. If kMaxOrder grows beyond that, this array must grow too,
    // or the span below runs past its end.
    const std::array<double, 9> truth = {1.5,    -2,       0.5,      0.25,      -0.125,
                                         0.0625, -0.03125, 0.015625, -0.0078125};
    for (int order = 6; order <= TCurveFit::kMaxOrder; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        const std::span<const double> polynomial(truth.data(), order + 1);
        TCurveFit fit;
        for (int i = 0; i <= 60; ++i) {
            const double x = -1 + i / 20.0;  // -1 .. 2
            fit.addPoint(x, static_cast<double>(horner(polynomial, x)));
        }
        Coefficients c = filledWithSentinel();
        double quality = kSentinel;
        ASSERT_TRUE(fit.fitPolynomial(order, c, quality));
        for (int k = 0; k <= order; ++k) {
            EXPECT_NEAR(c[k], truth[k], 1e-11) << "coefficient " << k;
        }
        EXPECT_LT(quality, 1e-13);
    }
}

// After clear() even order 0 is refused, as no points remain. The two new points lie on 1 + 2x,
// and either of the earlier ones would pull the fitted line away from it.
TEST(CurveFitKnownAnswers, ClearForgetsEarlierPoints) {
    TCurveFit fit;
    fit.addPoint(0, 100);
    fit.addPoint(1, -100);
    fit.clear();
    EXPECT_EQ(fit.pointCount(), 0u);
    Coefficients c = filledWithSentinel();
    double quality = kSentinel;
    EXPECT_FALSE(fit.fitPolynomial(0, c, quality));

    fit.addPoint(3, 7);
    fit.addPoint(4, 9);
    ASSERT_TRUE(fit.fitPolynomial(1, c, quality));
    EXPECT_NEAR(c[0], 1, 1e-13);
    EXPECT_NEAR(c[1], 2, 1e-13);
}

// Five distinct abscissae are just enough for order 4, so the same points serve every order in the
// loop. Callers can rely on a larger array keeping its upper entries.
TEST(CurveFitKnownAnswers, LeavesEntriesAboveTheOrderAlone) {
    const std::vector<double> xs = {0, 1, 2, 3, 4};
    const std::vector<double> ys = {1, 0, 1, 5, 2};
    const TCurveFit fit = fitterWith(xs, ys);
    for (int order = 0; order <= 4; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        Coefficients c = filledWithSentinel();
        double quality = kSentinel;
        ASSERT_TRUE(fit.fitPolynomial(order, c, quality));
        for (int k = 0; k <= order; ++k) {
            EXPECT_NE(c[k], kSentinel);
        }
        for (int k = order + 1; k <= TCurveFit::kMaxOrder; ++k) {
            EXPECT_EQ(c[k], kSentinel) << "entry " << k;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Refusals: false, and neither the coefficients nor the quality written.

struct Refusal {
    // arraySize shortens only the span handed to the fit; the array behind it keeps its full size.
    // A write past the span therefore still lands in memory that the test inspects. It must not
    // exceed kMaxOrder + 1.
    const char* what;
    std::vector<double> xs;
    std::vector<double> ys;
    int order;
    std::size_t arraySize = TCurveFit::kMaxOrder + 1;
};

// What counts is the number of distinct abscissae, not of points: six points at 0 and 1 cannot
// determine a parabola. The short-array case has four distinct abscissae for order 2, so only the
// array size of 2 can cause its refusal.
std::vector<Refusal> allRefusals() {
    std::vector<Refusal> refusals = {
        {"no points at all", {}, {}, 0},
        {"order above the maximum",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         9},
        {"negative order", {0, 1, 2}, {1, 2, 3}, -1},
        {"array shorter than order + 1", {0, 1, 2, 3}, {1, 2, 3, 4}, 2, 2},
        {"empty array", {0, 1}, {1, 2}, 0, 0},
        {"all points at one abscissa, order 1", {5, 5, 5, 5}, {1, 2, 3, 4}, 1},
        {"two distinct abscissae for order 2", {0, 1, 0, 1, 0, 1}, {1, 2, 3, 4, 5, 6}, 2},
        {"three distinct uneven abscissae for order 3",
         {0.1, 0.7, 2.3, 0.7, 0.1, 2.3, 0.7},
         {1, 2, 3, 4, 5, 6, 7},
         3},
        {"NaN abscissa", {0, kNaN, 2, 3}, {1, 2, 3, 4}, 1},
        {"infinite abscissa", {0, 1, kInf, 3}, {1, 2, 3, 4}, 1},
        {"span too small to invert", {0, 1e-308}, {1, 2}, 1},
    };
    // Exactly `order` points, one short of determining the polynomial.
    for (int order = 1; order <= TCurveFit::kMaxOrder; ++order) {
        // The abscissae 0 to order - 1 are all distinct, so the missing point is the only reason
        // to refuse. Order 1, for example, gets the single point (0, 0).
        Refusal r{"as many points as the order", {}, {}, order};
        for (int i = 0; i < order; ++i) {
            r.xs.push_back(i);
            r.ys.push_back(i * i);
        }
        refusals.push_back(r);
    }
    return refusals;
}

TEST(CurveFitRefusals, ReturnFalseAndWriteNothing) {
    for (const Refusal& refusal : allRefusals()) {
        // The order is part of the trace because the generated refusals share one description.
        SCOPED_TRACE(std::string(refusal.what) + ", order " + std::to_string(refusal.order));
        const TCurveFit fit = fitterWith(refusal.xs, refusal.ys);
        Coefficients c = filledWithSentinel();
        double quality = kSentinel;
        EXPECT_FALSE(
            fit.fitPolynomial(refusal.order, std::span(c.data(), refusal.arraySize), quality));
        // Looks at the whole array, including the entries beyond a shortened span.
        EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](double v) { return v == kSentinel; }));
        EXPECT_EQ(quality, kSentinel);
    }
}

// An ordinate that is not finite is treated differently from such an abscissa: the fit returns
// true and the damage shows in the results. A true result alone therefore does not promise usable
// coefficients. Only the constant and the quality are checked here.
TEST(CurveFitRobustness, NonFiniteOrdinatesGiveNonFiniteCoefficients) {
    for (double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        TCurveFit fit;
        for (int i = 0; i < 1000; ++i) {
            // One bad value among 1000 must be enough; the other points lie on a plain line from
            // 400 to 499.9.
            fit.addPoint(i, i == 500 ? bad : 400 + 0.1 * i);
        }
        Coefficients c = filledWithSentinel();
        double quality = kSentinel;
        ASSERT_TRUE(fit.fitPolynomial(3, c, quality));
        EXPECT_FALSE(std::isfinite(c[0]));
        EXPECT_FALSE(std::isfinite(quality));
    }
}

}  // namespace
}  // namespace quenlix
