#pragma once

#include <cstddef>
#include <span>
#include <vector>

// The arithmetic of the preview's plot, kept apart from painting so that it can be checked
// without a display: tick marks, thinning a long spectrum to what the widget can show, and
// zooming the x range.

namespace quenlix {

struct PlotRange {
    double low = 0.0;
    double high = 0.0;

    double width() const { return high - low; }
    bool operator==(const PlotRange&) const = default;
};

// The gap between a double of the size of `value` and the next one up: the finest difference
// of x or y that can be drawn at that size.
double doubleSpacing(double value);

// The narrowest range the plot shows around the values of `range`: kSpanInSpacings neighbouring
// doubles at their size, so that a view spreads at least that many distinct values over its
// pixel columns.
constexpr double kSpanInSpacings = 1024.0;
double narrowestSpan(PlotRange range);

// Tick marks at the multiples of one step inside [low, high]; the step is 1, 2 or 5 times a
// power of ten, the smallest that keeps to at most maxTicks marks (and to at most kMaxTicks,
// however many are allowed), and never finer than the doubles at the range's size.
constexpr int kMaxTicks = 1000;
struct PlotTicks {
    double step = 0.0;
    std::vector<double> values;
};

// No ticks for an empty, reversed or non-finite range, or fewer than two marks allowed.
PlotTicks niceTicks(PlotRange range, int maxTicks);

// The decimals a tick label needs so that neighbouring labels of that step differ.
int tickDecimals(double step);

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const PlotPoint&) const = default;
};

// The points of a spectrum worth drawing in `columns` pixel columns over `visible`: of each
// stretch of points that falls into one column, its lowest and its highest point, in their
// order; outside the visible range only the points next to one inside, so that lines still reach
// the edges. Points that are not finite cannot be drawn and are left out. For x values that
// rise or fall steadily this is at most 2 x columns + 2 points, however many there were.
std::vector<PlotPoint> thinForColumns(std::span<const double> xs, std::span<const double> ys,
                                      PlotRange visible, int columns);

// The column (0 .. columns - 1) that x falls into, or -1 when it lies outside the visible range.
int plotColumn(double x, PlotRange visible, int columns);

// The range after zooming by `factor` (below 1 zooms in) around `anchor`, which stays where it
// is on the screen. It never grows beyond `full`, being moved back inside where it would stick
// out, nor shrinks below a millionth of it or below its narrowest span. A view that is no range
// gives way to `full`.
PlotRange zoomAround(PlotRange view, double anchor, double factor, PlotRange full);

// The zoom factor of a turn of the mouse wheel (angle in eighths of a degree, positive away from
// the user): each notch of 15 degrees zooms in by a fifth.
double wheelZoomFactor(int angleDelta);

// [low, high] of the finite values, widened by `margin` of its width on each side; a single
// value becomes value +- 1 (+- half its narrowest span where 1 is lost at its size), within the
// finite doubles. Nothing finite: [0, 1].
PlotRange paddedRange(std::span<const double> values, double margin);

// What of a spectrum the plot cannot show as it is.
struct PlotShortfall {
    std::size_t notFinite = 0;  // points left out: their x or y is no finite number
    bool xTooClose = false;     // the x values span less than their narrowest span: drawn as the
                                // few doubles they round to, if not all as one
    bool xTooWide = false;      // the x values span more than the largest double: nothing drawn
    bool operator==(const PlotShortfall&) const = default;
};

PlotShortfall plotShortfall(std::span<const double> xs, std::span<const double> ys);

}  // namespace quenlix
