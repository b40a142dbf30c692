#pragma once

#include <span>
#include <vector>

namespace quenlix {

// Least-squares polynomial fitting of a set of points, orders 0 to 8. It re-bases the calibration
// polynomial of the header: a conversion's x column cache keeps one fitter and clears it for
// every file, so the point storage is allocated once.
class TCurveFit {
  public:
    static constexpr int kMaxOrder = 8;

    void clear();
    void addPoint(double x, double y);
    std::size_t pointCount() const { return xs_.size(); }

    // When there are more points than `order`, writes the order + 1 least-squares coefficients,
    // constant term first, into coefficients[0..order], leaves the other entries alone, sets
    // fitQuality to the root-mean-square residual and returns true. Otherwise (too few points,
    // an order outside 0..8, or an array too short) writes nothing and returns false. It also
    // refuses a non-finite abscissa and fewer than order + 1 distinct abscissae, so points all at
    // one x allow order 0 (their mean) only. Non-finite ordinates give non-finite coefficients.
    bool fitPolynomial(int order, std::span<double> coefficients, double& fitQuality) const;

  private:
    std::vector<double> xs_;
    std::vector<double> ys_;
};

}  // namespace quenlix
