#include "PlotMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quenlix {

namespace {

// Tolerance for values that land a hair beside a multiple of the step through rounding.
constexpr double kStepSlack = 1e-9;
constexpr double kMinZoomShare = 1e-6;
constexpr double kZoomPerNotch = 0.8;
constexpr double kNotch = 120.0;

bool usable(PlotRange range) {
    return std::isfinite(range.low) && std::isfinite(range.high) && range.low < range.high &&
           std::isfinite(range.width());
}

// Multiples k x step inside the range: from the first k to the last. Where the quotients near
// 2^53 they may be off by one, and a multiple just outside the range is left to the caller.
struct Multiples {
    double first = 0.0;
    double last = -1.0;
    double count() const { return last - first + 1.0; }
};

Multiples multiplesOf(double step, PlotRange range) {
    return {std::ceil(range.low / step - kStepSlack), std::floor(range.high / step + kStepSlack)};
}

double magnitude(PlotRange range) {
    return std::max(std::fabs(range.low), std::fabs(range.high));
}

// The smallest step of 1, 2 or 5 x 10^k with at most maxTicks multiples in the range, no finer
// than the doubles there: so that no multiple's k reaches 2^53, where k + 1 is k again. 0 where
// no step fits.
double niceStep(PlotRange range, int maxTicks) {
    constexpr std::array kMantissas{1.0, 2.0, 5.0};
    const double finest = doubleSpacing(magnitude(range));
    const double wanted = std::max(range.width() / maxTicks, finest);
    const int highest = std::numeric_limits<double>::max_exponent10;
    for (int exponent = static_cast<int>(std::floor(std::log10(wanted))); exponent <= highest;
         ++exponent) {
        for (const double mantissa : kMantissas) {
            const double step = mantissa * std::pow(10.0, exponent);
            if (step >= finest && std::isfinite(step) &&
                multiplesOf(step, range).count() <= maxTicks) {
                return step;
            }
        }
    }
    return 0.0;
}

// One stretch of consecutive points in the same column: its lowest and highest point.
struct ColumnStretch {
    int column = -1;
    std::size_t lowest = 0;
    std::size_t highest = 0;
};

bool drawable(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

double withinDoubles(double value) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    return std::clamp(value, -kLargest, kLargest);
}

}  // namespace

double doubleSpacing(double value) {
    const double size = std::fabs(value);
    if (!(size >= std::numeric_limits<double>::min())) {
        // Zero and the subnormals lie evenly, the smallest gap apart (and a NaN has no size).
        return std::numeric_limits<double>::denorm_min();
    }
    if (std::isinf(size)) {
        return size;
    }
    return std::ldexp(1.0, std::ilogb(size) - (std::numeric_limits<double>::digits - 1));
}

double narrowestSpan(PlotRange range) {
    return kSpanInSpacings * doubleSpacing(magnitude(range));
}

PlotTicks niceTicks(PlotRange range, int maxTicks) {
    maxTicks = std::min(maxTicks, kMaxTicks);
    if (!usable(range) || maxTicks < 2) {
        return {};
    }
    PlotTicks ticks;
    ticks.step = niceStep(range, maxTicks);
    if (ticks.step == 0.0) {
        return {};
    }
    const Multiples multiples = multiplesOf(ticks.step, range);
    const int count = static_cast<int>(std::clamp(multiples.count(), 0.0, double{kMaxTicks}));
    // Twice the slack of multiplesOf: a multiple it takes in is never left out here.
    const double slack = 2.0 * kStepSlack * ticks.step;
    for (int index = 0; index < count; ++index) {
        // Each mark from its own k, so that no rounding error adds up from mark to mark.
        const double k = multiples.first + index;
        const double value = k == 0.0 ? 0.0 : k * ticks.step;
        if (value >= range.low - slack && value <= range.high + slack) {
            ticks.values.push_back(value);
        }
    }
    return ticks;
}

int tickDecimals(double step) {
    if (!std::isfinite(step) || step <= 0.0) {
        return 0;
    }
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + kStepSlack)));
}

int plotColumn(double x, PlotRange visible, int columns) {
    if (columns <= 0 || !usable(visible) || !(x >= visible.low && x <= visible.high)) {
        return -1;
    }
    const double share = (x - visible.low) / visible.width();
    return std::min(columns - 1, static_cast<int>(share * columns));
}

std::vector<PlotPoint> thinForColumns(std::span<const double> xs, std::span<const double> ys,
                                      PlotRange visible, int columns) {
    const std::size_t n = std::min(xs.size(), ys.size());
    std::vector<PlotPoint> kept;
    // Only the drawable points take part; their neighbours are the next drawable ones.
    std::vector<std::size_t> order;
    std::vector<int> column;
    for (std::size_t i = 0; i < n; ++i) {
        if (drawable(xs[i], ys[i])) {
            order.push_back(i);
            column.push_back(plotColumn(xs[i], visible, columns));
        }
    }
    ColumnStretch stretch;
    const auto flush = [&] {
        if (stretch.column < 0) {
            return;
        }
        const std::size_t first = std::min(stretch.lowest, stretch.highest);
        const std::size_t second = std::max(stretch.lowest, stretch.highest);
        kept.push_back({xs[first], ys[first]});
        if (second != first) {
            kept.push_back({xs[second], ys[second]});
        }
        stretch.column = -1;
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        if (column[k] < 0) {
            flush();
            const bool nextToVisible =
                (k > 0 && column[k - 1] >= 0) || (k + 1 < order.size() && column[k + 1] >= 0);
            if (nextToVisible) {
                kept.push_back({xs[i], ys[i]});
            }
            continue;
        }
        if (column[k] != stretch.column) {
            flush();
            stretch = {column[k], i, i};
            continue;
        }
        if (ys[i] < ys[stretch.lowest]) {
            stretch.lowest = i;
        }
        if (ys[i] > ys[stretch.highest]) {
            stretch.highest = i;
        }
    }
    flush();
    return kept;
}

PlotRange zoomAround(PlotRange view, double anchor, double factor, PlotRange full) {
    if (!usable(full)) {
        return full;
    }
    if (!usable(view)) {
        return full;
    }
    if (!std::isfinite(anchor) || !std::isfinite(factor) || factor <= 0.0) {
        return view;
    }
    const double minWidth = std::max(full.width() * kMinZoomShare, narrowestSpan(full));
    if (full.width() <= minWidth) {
        return full;
    }
    factor = std::max(factor, minWidth / view.width());
    PlotRange zoomed{anchor - (anchor - view.low) * factor, anchor + (view.high - anchor) * factor};
    if (zoomed.width() >= full.width()) {
        return full;
    }
    if (zoomed.low < full.low) {
        zoomed = {full.low, full.low + zoomed.width()};
    } else if (zoomed.high > full.high) {
        zoomed = {full.high - zoomed.width(), full.high};
    }
    return zoomed;
}

double wheelZoomFactor(int angleDelta) {
    return std::pow(kZoomPerNotch, angleDelta / kNotch);
}

PlotRange paddedRange(std::span<const double> values, double margin) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const double value : values) {
        if (std::isfinite(value)) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    if (low > high) {
        return {0.0, 1.0};
    }
    const double pad =
        low == high ? std::max(1.0, narrowestSpan({low, high}) / 2.0) : (high - low) * margin;
    return {withinDoubles(low - pad), withinDoubles(high + pad)};
}

PlotShortfall plotShortfall(std::span<const double> xs, std::span<const double> ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    PlotShortfall shortfall;
    PlotRange drawn{std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
    std::size_t points = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!drawable(xs[i], ys[i])) {
            ++shortfall.notFinite;
            continue;
        }
        drawn.low = std::min(drawn.low, xs[i]);
        drawn.high = std::max(drawn.high, xs[i]);
        ++points;
    }
    if (points > 1) {
        shortfall.xTooWide = !std::isfinite(drawn.width());
        shortfall.xTooClose = drawn.width() < narrowestSpan(drawn);
    }
    return shortfall;
}

}  // namespace quenlix
