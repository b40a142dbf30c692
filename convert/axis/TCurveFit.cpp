#include "axis/TCurveFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "axis/ExtendedPrecision.h"

namespace quenlix {

namespace {

// The normal equations are solved and expanded into monomials in x87 extended precision; the 11
// extra bits over double keep the binomial expansion around a centre of up to 32767 from eating
// into the digits of the double coefficients.
using Real = long double;
constexpr int kMaxTerms = TCurveFit::kMaxOrder + 1;
constexpr int kMaxMoments = 2 * TCurveFit::kMaxOrder + 1;
using Terms = std::array<Real, kMaxTerms>;

// Points are summed in blocks of this many in double before the block sum is carried on in long
// double: the rounding error of a short double sum stays within a few units in the last place,
// while the per-point work keeps the speed of double arithmetic (x87 arithmetic per point, or
// even Eigen's QR in long double, is several times too slow for a 65535-pixel detector;
// bench/README.md: fit sums).
constexpr std::size_t kBlockSize = 64;

// Kahan summation. Used for the sums involving y: they carry the wavelengths themselves, and
// without compensation a block of equal values does not even average back to that value.
struct CompensatedSum {
    double sum = 0;
    double lost = 0;

    void add(double term) {
        const double corrected = term - lost;
        const double next = sum + corrected;
        lost = (next - sum) - corrected;
        sum = next;
    }
    Real value() const { return static_cast<Real>(sum) - lost; }
};

// Maps x onto t = (x - centre) * inverseHalfSpan, so that the points lie in [-1, 1] and the
// Chebyshev polynomials of t are all of order one on them. Both numbers are kept as doubles so
// that the expansion back into x uses exactly the mapping the per-point work used.
struct AbscissaScale {
    double centre = 0;
    double inverseHalfSpan = 1;

    double toUnit(double x) const { return (x - centre) * inverseHalfSpan; }
};

bool allFinite(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// True when at least `needed` different values occur. A fit of order n is only determined by
// n + 1 distinct abscissae; duplicates add weight, not information. Stops as soon as enough are
// seen, which for ordinary data happens within the first few points.
bool hasDistinctValues(std::span<const double> values, int needed) {
    std::array<double, kMaxTerms> seen{};
    int seenCount = 0;
    for (double v : values) {
        if (seenCount >= needed) {
            break;
        }
        if (std::find(seen.begin(), seen.begin() + seenCount, v) == seen.begin() + seenCount) {
            seen[seenCount++] = v;
        }
    }
    return seenCount >= needed;
}

// Halving before subtracting keeps the span finite even for abscissae near the double limit.
// Returns false when the span is too small for its inverse to be a finite double.
bool findScale(std::span<const double> xs, AbscissaScale& scale) {
    const auto [lowest, highest] = std::minmax_element(xs.begin(), xs.end());
    scale.centre = *lowest / 2 + *highest / 2;
    const double halfSpan = *highest / 2 - *lowest / 2;
    // All points at one abscissa only get here for order 0, where t is never looked at; keep
    // the unit scale rather than divide by zero.
    scale.inverseHalfSpan = halfSpan > 0 ? 1 / halfSpan : 1;
    return std::isfinite(scale.inverseHalfSpan);
}

// Sums over the points of T_k(t) for k = 0..2 * order, and of y * T_k(t) for k = 0..order.
// The products T_i * T_j = (T_i+j + T_|i-j|) / 2 turn the first set into the whole Gram matrix
// of the Chebyshev basis, so one pass with few accumulators yields the normal equations.
struct ChebyshevSums {
    std::array<Real, kMaxMoments> moments{};
    Terms projections{};
};

// The order is a template argument so that the per-point loops have fixed lengths and unroll,
// keeping the Chebyshev values in registers (bench/README.md: fit order).
template <int Order>
ChebyshevSums sumChebyshev(std::span<const double> xs, std::span<const double> ys,
                           const AbscissaScale& scale) {
    constexpr int kHighest = 2 * Order;
    ChebyshevSums total;
    for (std::size_t begin = 0; begin < xs.size(); begin += kBlockSize) {
        const std::size_t end = std::min(xs.size(), begin + kBlockSize);
        std::array<double, kMaxMoments> moments{};
        std::array<CompensatedSum, kMaxTerms> projections{};
        for (std::size_t i = begin; i < end; ++i) {
            const double t = scale.toUnit(xs[i]);
            double previous = 1;
            double current = t;
            moments[0] += 1;
            projections[0].add(ys[i]);
#pragma GCC unroll 16
            for (int k = 1; k <= kHighest; ++k) {
                moments[k] += current;
                if (k <= Order) {
                    projections[k].add(ys[i] * current);
                }
                const double next = 2 * t * current - previous;
                previous = current;
                current = next;
            }
        }
        for (int k = 0; k <= kHighest; ++k) {
            total.moments[k] += moments[k];
        }
        for (int k = 0; k <= Order; ++k) {
            total.projections[k] += projections[k].value();
        }
    }
    return total;
}

using Matrix = std::array<Terms, kMaxTerms>;

Matrix gramMatrix(const ChebyshevSums& sums, int order) {
    Matrix gram{};
    for (int i = 0; i <= order; ++i) {
        for (int j = 0; j <= order; ++j) {
            gram[i][j] = (sums.moments[i + j] + sums.moments[std::abs(i - j)]) / 2;
        }
    }
    return gram;
}

// Solves gram * weights = rhs by Cholesky decomposition. Returns false when a pivot is not
// positive (also catching NaN): the points do not determine a polynomial of this order.
bool solveCholesky(Matrix gram, Terms rhs, int order, Terms& weights) {
    for (int j = 0; j <= order; ++j) {
        Real pivot = gram[j][j];
        for (int k = 0; k < j; ++k) {
            pivot -= gram[j][k] * gram[j][k];
        }
        if (!(pivot > 0)) {
            return false;
        }
        gram[j][j] = std::sqrt(pivot);
        for (int i = j + 1; i <= order; ++i) {
            Real value = gram[i][j];
            for (int k = 0; k < j; ++k) {
                value -= gram[i][k] * gram[j][k];
            }
            gram[i][j] = value / gram[j][j];
        }
    }
    for (int i = 0; i <= order; ++i) {  // forward: L z = rhs
        for (int k = 0; k < i; ++k) {
            rhs[i] -= gram[i][k] * rhs[k];
        }
        rhs[i] /= gram[i][i];
    }
    for (int i = order; i >= 0; --i) {  // backward: L^T w = z
        for (int k = i + 1; k <= order; ++k) {
            rhs[i] -= gram[k][i] * rhs[k];
        }
        rhs[i] /= gram[i][i];
    }
    weights = rhs;
    return true;
}

// Sum of squared residuals, with the Chebyshev sum evaluated per point by Clenshaw's recurrence.
template <int Order>
Real residualSquares(std::span<const double> xs, std::span<const double> ys,
                     const AbscissaScale& scale, const Terms& weights) {
    std::array<double, kMaxTerms> w{};
    for (int k = 0; k <= Order; ++k) {
        w[k] = static_cast<double>(weights[k]);
    }
    Real total = 0;
    for (std::size_t begin = 0; begin < xs.size(); begin += kBlockSize) {
        const std::size_t end = std::min(xs.size(), begin + kBlockSize);
        double blockSum = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const double t = scale.toUnit(xs[i]);
            double b1 = 0;
            double b2 = 0;
#pragma GCC unroll 8
            for (int k = Order; k >= 1; --k) {
                const double b0 = w[k] + 2 * t * b1 - b2;
                b2 = b1;
                b1 = b0;
            }
            const double residual = ys[i] - (w[0] + t * b1 - b2);
            blockSum += residual * residual;
        }
        total += blockSum;
    }
    return total;
}

// The per-point passes for each order, looked up by the runtime order.
struct PointPasses {
    ChebyshevSums (*sum)(std::span<const double>, std::span<const double>, const AbscissaScale&);
    Real (*residualSquares)(std::span<const double>, std::span<const double>, const AbscissaScale&,
                            const Terms&);
};

template <int... Orders>
constexpr std::array<PointPasses, sizeof...(Orders)> makePointPasses(
    std::integer_sequence<int, Orders...>) {
    return {PointPasses{&sumChebyshev<Orders>, &residualSquares<Orders>}...};
}

constexpr auto kPointPasses = makePointPasses(std::make_integer_sequence<int, kMaxTerms>{});

// Expands sum w_k T_k(t) into monomial coefficients in t. The coefficients of the Chebyshev
// polynomials (T_0 = 1, T_1 = t, T_k+1 = 2t T_k - T_k-1) are small integers, exact in long double.
Terms monomialsInUnit(const Terms& weights, int order) {
    std::array<Terms, kMaxTerms> chebyshev{};
    chebyshev[0][0] = 1;
    chebyshev[1][1] = 1;
    for (int k = 1; k < order; ++k) {
        for (int j = 0; j <= k + 1; ++j) {
            chebyshev[k + 1][j] = (j > 0 ? 2 * chebyshev[k][j - 1] : 0) - chebyshev[k - 1][j];
        }
    }
    Terms result{};
    for (int k = 0; k <= order; ++k) {
        for (int j = 0; j <= k; ++j) {
            result[j] += weights[k] * chebyshev[k][j];
        }
    }
    return result;
}

// Substitutes t = (x - centre) * inverseHalfSpan and expands the powers binomially:
//   c_l = sum_{j>=l} a_j * inverseHalfSpan^j * C(j, l) * (-centre)^(j-l).
Terms monomialsInX(const Terms& inUnit, const AbscissaScale& scale, int order) {
    std::array<Terms, kMaxTerms> binomial{};
    for (int j = 0; j <= order; ++j) {
        binomial[j][0] = 1;
        for (int l = 1; l <= j; ++l) {
            binomial[j][l] = binomial[j - 1][l - 1] + (l < j ? binomial[j - 1][l] : 0);
        }
    }
    Terms shiftPowers{};  // (-centre)^m
    Terms scaled{};       // a_j * inverseHalfSpan^j
    shiftPowers[0] = 1;
    Real spanPower = 1;
    for (int j = 0; j <= order; ++j) {
        if (j > 0) {
            shiftPowers[j] = shiftPowers[j - 1] * -static_cast<Real>(scale.centre);
            spanPower *= scale.inverseHalfSpan;
        }
        scaled[j] = inUnit[j] * spanPower;
    }
    Terms result{};
    for (int l = 0; l <= order; ++l) {
        for (int j = l; j <= order; ++j) {
            result[l] += scaled[j] * binomial[j][l] * shiftPowers[j - l];
        }
    }
    return result;
}

}  // namespace

void TCurveFit::clear() {
    xs_.clear();
    ys_.clear();
}

void TCurveFit::addPoint(double x, double y) {
    xs_.push_back(x);
    ys_.push_back(y);
}

// Besides too few points, a bad order or a short array, the fit refuses (writes nothing, returns
// false) when an abscissa is not finite, or when fewer than order + 1 distinct abscissae exist
// (or they are so close that the normal equations are numerically singular): the polynomial is
// then not determined, and picking one of the many exact fits would only hide the problem from
// the caller. All points at one abscissa therefore allow order 0 only, which gives the mean.
// Non-finite ordinates are not refused: they give non-finite coefficients.
//
// Method: the abscissae are centred and scaled onto [-1, 1]; the fit is solved in the Chebyshev
// basis of that variable, whose normal equations are well conditioned, in long double; the
// result is expanded into monomials in x in long double and rounded to double once at the end.
bool TCurveFit::fitPolynomial(int order, std::span<double> coefficients, double& fitQuality) const {
    if (order < 0 || order > kMaxOrder || coefficients.size() <= static_cast<std::size_t>(order) ||
        xs_.size() <= static_cast<std::size_t>(order)) {
        return false;
    }
    AbscissaScale scale;
    if (!allFinite(xs_) || !hasDistinctValues(xs_, order + 1) || !findScale(xs_, scale)) {
        return false;
    }
    const PointPasses& passes = kPointPasses[order];
    const ChebyshevSums sums = passes.sum(xs_, ys_, scale);
    Terms weights{};
    if (!solveCholesky(gramMatrix(sums, order), sums.projections, order, weights)) {
        return false;
    }
    const Terms inX = monomialsInX(monomialsInUnit(weights, order), scale, order);
    for (int j = 0; j <= order; ++j) {
        coefficients[j] = static_cast<double>(inX[j]);
    }
    const Real squares = passes.residualSquares(xs_, ys_, scale, weights);
    fitQuality = static_cast<double>(std::sqrt(squares / static_cast<Real>(xs_.size())));
    return true;
}

}  // namespace quenlix
