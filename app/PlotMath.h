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

// Tick marks at the multiples of one step inside [low, high]; the step is 1, 2 or 5 times a
// power of ten, the smallest that keeps to at most maxTicks marks.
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
// out, nor shrinks below a millionth of it.
PlotRange zoomAround(PlotRange view, double anchor, double factor, PlotRange full);

// The zoom factor of a turn of the mouse wheel (angle in eighths of a degree, positive away from
// the user): each notch of 15 degrees zooms in by a fifth.
double wheelZoomFactor(int angleDelta);

// [low, high] of the finite values, widened by `margin` of its width on each side; a single
// value becomes value +- 1. Nothing finite: [0, 1].
PlotRange paddedRange(std::span<const double> values, double margin);

}  // namespace quenlix
