// The re-basing fit as the conversion runs it: a fresh fitter, one point per detector pixel.

#include <benchmark/benchmark.h>

#include <vector>

#include "axis/TCurveFit.h"
#include "axis/XAxis.h"

namespace quenlix::bench {

namespace {

struct Points {
    std::vector<double> xs;
    std::vector<double> ys;
};

// The points of a realistic calibration of the given order over `count` pixels.
Points calibrationPoints(std::size_t count, int order) {
    const double coefficients[6] = {540.0, 0.05, -1e-6, 2e-11, -3e-16, 1e-21};
    double used[6] = {};
    for (int k = 0; k <= order; ++k) {
        used[k] = coefficients[k];
    }
    Points points;
    for (std::size_t i = 1; i <= count; ++i) {
        points.xs.push_back(static_cast<double>(i - 1));
        points.ys.push_back(static_cast<double>(evaluateCalibration(used, i)));
    }
    return points;
}

bool fitPoints(TCurveFit& fit, const Points& points, int order) {
    fit.clear();
    for (std::size_t i = 0; i < points.xs.size(); ++i) {
        fit.addPoint(points.xs[i], points.ys[i]);
    }
    double fitted[TCurveFit::kMaxOrder + 1] = {};
    double quality = 0.0;
    const bool fitOk = fit.fitPolynomial(order, fitted, quality);
    benchmark::DoNotOptimize(fitted);
    return fitOk;
}

// As the conversion runs it: one fitter, cleared for every file.
void fitCalibration(benchmark::State& state) {
    const auto order = static_cast<int>(state.range(1));
    const Points points = calibrationPoints(static_cast<std::size_t>(state.range(0)), order);
    TCurveFit fit;
    for (auto _ : state) {
        if (!fitPoints(fit, points, order)) {
            state.SkipWithError("the fit failed");
            return;
        }
    }
}

// A fitter made anew for every fit: the difference is the cost of allocating the points.
void fitCalibrationFreshFitter(benchmark::State& state) {
    const auto order = static_cast<int>(state.range(1));
    const Points points = calibrationPoints(static_cast<std::size_t>(state.range(0)), order);
    for (auto _ : state) {
        TCurveFit fit;
        if (!fitPoints(fit, points, order)) {
            state.SkipWithError("the fit failed");
            return;
        }
    }
}

BENCHMARK(fitCalibration)
    ->Name("Fit")
    ->ArgNames({"points", "order"})
    ->Args({65535, 5})
    ->Args({1340, 3})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(fitCalibrationFreshFitter)
    ->Name("Fit_fresh_fitter")
    ->ArgNames({"points", "order"})
    ->Args({65535, 5})
    ->Args({1340, 3})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace quenlix::bench
