/*
 * Checks the SPE preview from its arithmetic up to its window: axis marks, thinning and zooming as
 * plain function calls, then files read into runs and x values, then the window driven by Qt
 * events. Tables of named cases feed the parametrised tests. The file and window tests write their
 * input with SpeFixture into a temporary folder, and x values are compared with what convertSpe
 * writes, so preview and table cannot drift apart unnoticed. Window tests append entries to a
 * TForm1, open a preview and look it up among the form's child objects. SpePreview counts frames
 * and rows from 0, the window's boxes from 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PlotMath.h"
#include "PopupMenus.h"
#include "PreviewWindow.h"
#include "ScriptedDialogs.h"
#include "SpeFixture.h"
#include "SpePreview.h"
#include "SpectrumPlot.h"
#include "TForm1.h"
#include "TempConfig.h"
#include "UnitList.h"
#include "batch/SpeConversion.h"
#include "entry/InputFile.h"

using quenlix::PlotPoint;
using quenlix::PlotRange;
using quenlix::PreviewWindow;
using quenlix::SpePreview;
using quenlix::TForm1;
using quenlix::XUnit;
using quenlix::testing::SpeFixture;

namespace {

// ---------------------------------------------------------------- ticks

struct TickCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    PlotRange range;
    int maxTicks;
    double step;  // worked out by hand: the smallest 1-2-5 step that keeps to maxTicks
    // The lowest multiple of step inside the range: -3.7 to 12.2 with step 2 starts at -2.
    double first;
    // Marks from first up to the range's end: -2, 0, 2 and so on up to 12 make 8.
    std::size_t count;
};

class NiceTicks : public ::testing::TestWithParam<TickCase> {};

// Compares every mark with first + k * step, computed afresh for each k, so rounding that piles up
// from mark to mark would show. The tolerance is a billionth of a step, because marks such as
// 500.15 have no exact double.
TEST_P(NiceTicks, TakeTheSmallestOneTwoFiveStepWithinTheRange) {
    const TickCase& c = GetParam();
    const quenlix::PlotTicks ticks = quenlix::niceTicks(c.range, c.maxTicks);
    EXPECT_DOUBLE_EQ(ticks.step, c.step);
    // Stops here when the count is off, since the comparison by index below would then only add
    // noise.
    ASSERT_EQ(ticks.values.size(), c.count);
    for (std::size_t k = 0; k < ticks.values.size(); ++k) {
        const double expected = c.first + static_cast<double>(k) * c.step;
        EXPECT_NEAR(ticks.values[k], expected, c.step * 1e-9) << "tick " << k;
        EXPECT_GE(ticks.values[k], c.range.low - c.step * 1e-9);
        EXPECT_LE(ticks.values[k], c.range.high + c.step * 1e-9);
    }
}

// The limit on the marks decides the step. For 0 to 1 with 5 marks allowed, 0.2 would need 6, so
// 0.5 is taken with 3. For 1e5 to 6.5e6, a step of 1e6 gives 6 marks; with 5 allowed the step
// becomes 2e6 and leaves 2e6, 4e6 and 6e6.
INSTANTIATE_TEST_SUITE_P(
    Cases, NiceTicks,
    ::testing::Values(TickCase{"ZeroToTen", {0, 10}, 6, 2, 0, 6},
                      TickCase{"UnitRangeSkipsTwoTenths", {0, 1}, 5, 0.5, 0, 3},
                      TickCase{"AcrossZero", {-3.7, 12.2}, 8, 2, -2, 8},
                      TickCase{"NarrowWavelengths", {500.1, 500.2}, 5, 0.05, 500.1, 3},
                      TickCase{"Raman", {-150, 3120}, 8, 500, 0, 7},
                      TickCase{"Counts", {1e5, 6.5e6}, 6, 1e6, 1e6, 6},
                      TickCase{"CountsWithFewerTicks", {1e5, 6.5e6}, 5, 2e6, 2e6, 3},
                      TickCase{"SmallNegative", {-0.0032, -0.0011}, 5, 0.0005, -0.003, 4},
                      TickCase{"TwoTicksOnly", {0, 100}, 2, 100, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Input that has no usable width yields an empty list instead of a step: equal ends, ends the
// wrong way round, NaN, infinity, and -1e308 to 1e308, whose ends are finite but whose width of
// 2e308 overflows to infinity.
TEST(NiceTicksWithoutARange, GiveNoTicks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const PlotRange range : {PlotRange{5, 5}, PlotRange{10, 0}, PlotRange{nan, 1},
                                  PlotRange{0, inf}, PlotRange{-1e308, 1e308}}) {
        EXPECT_TRUE(quenlix::niceTicks(range, 6).values.empty()) << range.low << " " << range.high;
    }
    // The range is fine here; a limit of one mark is what leaves nothing, as a step needs two
    // marks to be seen.
    EXPECT_TRUE(quenlix::niceTicks({0, 10}, 1).values.empty());
}

// `notches` wheel notches in around the middle, as the plot zooms.
PlotRange zoomedIn(PlotRange full, int notches) {
    PlotRange view = full;
    for (int notch = 0; notch < notches; ++notch) {
        // Each notch takes the width times 0.8 until zoomAround's lower limit holds it. 70 notches
        // would shrink it to about 1.6e-7 of the whole, which is past the limit of a millionth.
        view = quenlix::zoomAround(view, view.low + view.width() / 2, quenlix::wheelZoomFactor(120),
                                   full);
    }
    return view;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The smallest positive subnormal. Doubles next to 0 are this far apart, so 5 * kTiniest is a
// range of exactly five representable steps.
constexpr double kTiniest = std::numeric_limits<double>::denorm_min();
// The largest finite double: the distance from -kLargest to kLargest is no longer finite.
constexpr double kLargest = std::numeric_limits<double>::max();

// Ranges whose x values are far from 0 for their width, or at the ends of what a double holds.
struct TickExtremeCase {
    const char* name;
    PlotRange range;
    // May be larger than quenlix::kMaxTicks; the test then expects the lower of the two to hold.
    int maxTicks;
    std::size_t fewest;  // marks at least: the range is at least that many steps wide
};

class NiceTicksAtTheExtremes : public ::testing::TestWithParam<TickExtremeCase> {};

// Each mark lies in the range, is a double of its own and steps on from the one before; there
// are never more than allowed, and a step is never finer than the doubles there.
TEST_P(NiceTicksAtTheExtremes, StayFewDistinctAndInsideTheRange) {
    const TickExtremeCase& c = GetParam();
    const quenlix::PlotTicks ticks = quenlix::niceTicks(c.range, c.maxTicks);
    // Fatal, because a runaway list would otherwise be walked and reported mark by mark.
    ASSERT_LE(ticks.values.size(),
              static_cast<std::size_t>(std::min(c.maxTicks, quenlix::kMaxTicks)));
    EXPECT_GE(ticks.values.size(), c.fewest);
    // Without marks there is no step to judge. Cases that may end here set fewest to 0; for the
    // others the check above has already failed.
    if (ticks.values.empty()) {
        return;
    }
    // Doubles lie further apart the larger they are, so the end with the greater absolute value
    // sets the finest step that can still be told apart.
    const double magnitude = std::max(std::fabs(c.range.low), std::fabs(c.range.high));
    EXPECT_GE(ticks.step, quenlix::doubleSpacing(magnitude));
    // Relative to the step, so it fits any magnitude. Near 1e17 it is far below the gap of 16
    // between doubles and vanishes when subtracted, which makes the two checks below exact there.
    const double slack = ticks.step * 2e-9;
    for (std::size_t k = 0; k < ticks.values.size(); ++k) {
        EXPECT_GE(ticks.values[k], c.range.low - slack) << "tick " << k;
        EXPECT_LE(ticks.values[k], c.range.high + slack) << "tick " << k;
        if (k > 0) {
            // Strictly greater: two marks that round to the same double would be drawn on top of
            // each other with the same label.
            EXPECT_GT(ticks.values[k], ticks.values[k - 1]) << "tick " << k;
        }
    }
}

// The numbers in fewest are lower bounds, not exact counts. From 1e17 + 16 to 1e17 + 64 there are
// only four doubles, three steps apart end to end, and at least two marks are asked for. The
// subnormal cases do the same next to 0, where a step computed by dividing the width could come
// out as 0. The last four cases have no finite positive width and are allowed to have no marks.
INSTANTIATE_TEST_SUITE_P(
    Cases, NiceTicksAtTheExtremes,
    ::testing::Values(
        // 1e17 nm + 16 nm per pixel: neighbouring doubles there lie 16 apart.
        TickExtremeCase{"FarCalibration", {1e17 + 16, 1e17 + 64}, 8, 2},
        TickExtremeCase{"FarCalibrationFromItsStart", {1e17, 1e17 + 48}, 8, 2},
        TickExtremeCase{"FarAndNegative", {-1e17 - 48, -1e17}, 8, 2},
        TickExtremeCase{"OneDoubleWide", {1e17, 1e17 + 16}, 8, 1},
        // 1340 pixels 1 nm apart near 1e13 nm, a millionth of them wide: about one double.
        TickExtremeCase{
            "FarCalibrationAMillionthOfItWide", {1e13 + 670, 1e13 + 670 + 1339e-6}, 8, 1},
        TickExtremeCase{"FarCalibrationZoomedSeventyNotches", zoomedIn({1e13 + 1, 1e13 + 1340}, 70),
                        8, 2},
        TickExtremeCase{"FewDoublesAboveOne", {1.0, 1.0 + 8 * 2.220446049250313e-16}, 8, 2},
        TickExtremeCase{"SubnormalSpan", {0, 5 * kTiniest}, 8, 2},
        TickExtremeCase{"SubnormalsAwayFromZero", {1e-310, 1e-310 + 3 * kTiniest}, 8, 1},
        TickExtremeCase{"HugeMagnitudes", {1e307, 1.7e308}, 8, 2},
        TickExtremeCase{"AsManyAsAnIntAllows", {0, 1}, std::numeric_limits<int>::max(), 500},
        TickExtremeCase{"NaN", {kNaN, kNaN}, 8, 0},
        TickExtremeCase{"Infinite", {-kInf, kInf}, 8, 0},
        TickExtremeCase{"WiderThanADouble", {-kLargest, kLargest}, 8, 0},
        TickExtremeCase{"ZeroSpanFarOut", {1e17, 1e17}, 8, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The decimals are those needed to write the step in full: 0.05 takes two, 1e-4 takes four, and
// whole steps such as 500 take none. With fewer, neighbouring marks could carry the same label.
TEST(TickDecimals, ShowTheStepsLastDigit) {
    const std::map<double, int> cases{{500, 0},  {1, 0},   {2, 0},   {0.5, 1},
                                      {0.05, 2}, {0.2, 1}, {1e-4, 4}};
    for (const auto& [step, decimals] : cases) {
        EXPECT_EQ(quenlix::tickDecimals(step), decimals) << step;
    }
}

// ---------------------------------------------------------------- thinning

struct ThinCase {
    const char* name;
    std::size_t points;
    // Pixel columns across the plot; together with visible it settles which column a point falls
    // into.
    int columns;
    PlotRange visible;
    // Gives the x value for a point's index, so that long spectra need no table of numbers here.
    std::function<double(std::size_t)> x;
    std::function<double(std::size_t)> y;
    // Whether x only rises or only falls. Only then is the number of kept points bounded, since a
    // curve running back and forth can enter the same column many times.
    bool monotone;
};

// Carries nothing but the case; each test builds its own input from the two functions in it.
class Thinning : public ::testing::TestWithParam<ThinCase> {};

// Whatever is thinned away, every pixel column keeps its lowest and highest point, the points
// keep their order, and steadily rising or falling x values give at most two points per column
// (and one on either side of the view).
TEST_P(Thinning, KeepsEveryColumnsLowestAndHighestPoint) {
    const ThinCase& c = GetParam();
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < c.points; ++i) {
        xs.push_back(c.x(i));
        ys.push_back(c.y(i));
    }
    const std::vector<PlotPoint> kept = quenlix::thinForColumns(xs, ys, c.visible, c.columns);

    // Built straight from the unthinned points with the same plotColumn the thinning is measured
    // in, so it serves as an independent answer to compare with.
    std::map<int, std::pair<double, double>> extremes;  // column -> lowest, highest y
    for (std::size_t i = 0; i < c.points; ++i) {
        const int column = quenlix::plotColumn(xs[i], c.visible, c.columns);
        // A negative column means the x value is not in view. Values of y that are not finite have
        // no place in a minimum or maximum.
        if (column < 0 || !std::isfinite(ys[i])) {
            continue;
        }
        // The first point of a column sets both its lowest and its highest value; the later ones
        // only widen the pair.
        auto [it, fresh] = extremes.try_emplace(column, ys[i], ys[i]);
        if (!fresh) {
            it->second.first = std::min(it->second.first, ys[i]);
            it->second.second = std::max(it->second.second, ys[i]);
        }
    }
    // Guards against a case whose view holds no points: the loop below would then pass without
    // checking anything.
    ASSERT_FALSE(extremes.empty());
    for (const auto& [column, lowHigh] : extremes) {
        // The column is captured anew by name because C++17 does not let a lambda capture a
        // structured binding. The y values are compared exactly, as thinning has to hand on input
        // points and not averages.
        const auto inColumnWith = [&, column = column](double y) {
            return std::any_of(kept.begin(), kept.end(), [&](const PlotPoint& p) {
                return quenlix::plotColumn(p.x, c.visible, c.columns) == column && p.y == y;
            });
        };
        EXPECT_TRUE(inColumnWith(lowHigh.first)) << "lowest of column " << column;
        EXPECT_TRUE(inColumnWith(lowHigh.second)) << "highest of column " << column;
    }
    // A subsequence of the input: every kept point is the next matching one.
    std::size_t at = 0;
    for (const PlotPoint& p : kept) {
        // Walks the input once alongside the kept points. NaN equals nothing, so a kept point with
        // a NaN in it runs this loop to the end and fails the check below; that is how the case
        // with missing values proves they are dropped.
        while (at < c.points && !(xs[at] == p.x && ys[at] == p.y)) {
            ++at;
        }
        ASSERT_LT(at, c.points) << "point " << p.x << ", " << p.y << " out of order or invented";
        // Steps past the match, so that one input point cannot account for two kept ones.
        ++at;
    }
    // For 65535 points on 500 columns this allows 1002.
    if (c.monotone) {
        EXPECT_LE(kept.size(), 2 * static_cast<std::size_t>(c.columns) + 2);
    }
    // With no more points than columns there is nothing to gain by dropping one, so all finite
    // points in view have to come back.
    if (c.points <= static_cast<std::size_t>(c.columns) && c.monotone) {
        std::size_t finite = 0;
        for (std::size_t i = 0; i < c.points; ++i) {
            // Adds 1 for each point that is finite in both coordinates and in view.
            finite += std::isfinite(xs[i]) && std::isfinite(ys[i]) &&
                      quenlix::plotColumn(xs[i], c.visible, c.columns) >= 0;
        }
        EXPECT_GE(kept.size(), finite) << "a short spectrum in view is drawn whole";
    }
}

double noisy(std::size_t i) {
    return std::sin(static_cast<double>(i) * 0.37) * 1000.0 + static_cast<double>(i % 7) * 13.0;
}

// The falling case runs from 20000 down to 15000.25, so columns are filled from right to left. The
// zoomed case has 101 of its 10000 points in view on 200 columns. The back-and-forth case returns
// to the same columns again and again, which is why the bound on kept points is switched off for
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Thinning,
    ::testing::Values(
        ThinCase{"LongRisingSpectrum",
                 65535,
                 500,
                 {0, 65534},
                 [](std::size_t i) { return static_cast<double>(i); },
                 noisy,
                 true},
        ThinCase{"FallingWavenumbers",
                 20000,
                 300,
                 {15000, 20000},
                 [](std::size_t i) { return 20000.0 - static_cast<double>(i) * 0.25; },
                 noisy,
                 true},
        ThinCase{"ZoomedIntoTheMiddle",
                 10000,
                 200,
                 {4000, 4100},
                 [](std::size_t i) { return static_cast<double>(i); },
                 noisy,
                 true},
        ThinCase{"ShorterThanTheColumns",
                 50,
                 400,
                 {0, 49},
                 [](std::size_t i) { return static_cast<double>(i); },
                 noisy,
                 true},
        ThinCase{"BackAndForth",
                 5000,
                 100,
                 {0, 1},
                 [](std::size_t i) { return std::fabs(std::sin(static_cast<double>(i) * 0.01)); },
                 noisy,
                 false},
        ThinCase{"GapsOfMissingValues",
                 3000,
                 100,
                 {0, 2999},
                 [](std::size_t i) { return static_cast<double>(i); },
                 [](std::size_t i) {
                     // Index 0 is a multiple of 11 as well, so the spectrum even begins with a
                     // missing value.
                     return i % 11 == 0 ? std::numeric_limits<double>::quiet_NaN() : noisy(i);
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only 4, 5 and 6 lie between 3.5 and 6.5, each in a column of its own. 3 and 7 are kept too, so
// that a line through the points crosses both edges of the view instead of stopping short; the
// points beyond them are dropped.
TEST(ThinningAtTheEdges, KeepsOnlyTheNeighboursOutsideTheView) {
    const std::vector<double> xs{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> ys{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const std::vector<PlotPoint> kept = quenlix::thinForColumns(xs, ys, {3.5, 6.5}, 10);
    EXPECT_EQ(kept, (std::vector<PlotPoint>{{3, 6}, {4, 5}, {5, 4}, {6, 3}, {7, 2}}));
}

// ---------------------------------------------------------------- zoom

struct ZoomCase {
    const char* name;
    PlotRange view;
    // The x value that keeps its relative place in the view, unless the result has to be moved to
    // fit the full range.
    double anchor;
    // Multiplies the width of the view: below 1 zooms in, above 1 zooms out, and 0 is not taken as
    // a factor at all.
    double factor;
    PlotRange expected;
};

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, KeepsTheAnchorAndStaysInsideTheFullRange) {
    const ZoomCase& c = GetParam();
    // The full range is the same for all cases, so the narrowest width allowed, a millionth of it,
    // is 0.001 here.
    const PlotRange zoomed = quenlix::zoomAround(c.view, c.anchor, c.factor, {0, 1000});
    EXPECT_NEAR(zoomed.low, c.expected.low, 1e-9);
    EXPECT_NEAR(zoomed.high, c.expected.high, 1e-9);
}

// The anchor 250 sits a quarter into 0 to 1000; at half the width the view is 500 wide and starts
// 125 below it, giving 125 to 625. Near an edge the new view is shifted and not cut: 900 to 1000
// widened threefold around 990 would be 720 to 1020, and becomes 700 to 1000 with its width of 300
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zoom,
    ::testing::Values(ZoomCase{"InAroundTheMiddle", {0, 1000}, 500, 0.5, {250, 750}},
                      ZoomCase{"InAroundAQuarter", {0, 1000}, 250, 0.5, {125, 625}},
                      ZoomCase{"OutAgain", {125, 625}, 250, 2.0, {0, 1000}},
                      ZoomCase{"OutBeyondTheFullRange", {400, 600}, 500, 10.0, {0, 1000}},
                      ZoomCase{"OutAtTheLeftEdgeMovesInside", {0, 100}, 10, 2.0, {0, 200}},
                      ZoomCase{"OutAtTheRightEdgeMovesInside", {900, 1000}, 990, 3.0, {700, 1000}},
                      ZoomCase{"NeverBelowAMillionth", {500, 500.01}, 500, 1e-6, {500, 500.001}},
                      ZoomCase{"NoFactorKeepsTheView", {100, 200}, 150, 0.0, {100, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

// Values whose width is small for their size: zooming in stops at a range of many distinct
// doubles, however often the wheel turns, and zooming out returns to the whole range.
TEST(ZoomAtTheExtremes, StopsAtTheNarrowestSpanTheDoublesThereResolve) {
    const std::map<std::string, PlotRange> fulls{
        {"FarCalibration", {1e13 + 1, 1e13 + 1340}},
        {"FarCalibrationFewDoublesWide", {1e17 + 16, 1e17 + 64}},
        {"Subnormals", {0, 5 * kTiniest}},
        {"Ordinary", {500, 600}},
    };
    for (const auto& [name, full] : fulls) {
        // 200 notches at 0.8 each ask for about 4e-20 of the width, far beyond what any of these
        // ranges can give, so the result shows the limit itself.
        const PlotRange zoomed = zoomedIn(full, 200);
        EXPECT_LT(zoomed.low, zoomed.high) << name;
        EXPECT_GE(zoomed.low, full.low) << name;
        EXPECT_LE(zoomed.high, full.high) << name;
        // The limit is the larger of narrowestSpan and a millionth of the full width, with one
        // percent left for rounding. The outer minimum is for ranges only a few doubles wide,
        // which may be narrower than that limit to begin with and then cannot be zoomed at all.
        EXPECT_GE(zoomed.width(),
                  std::min(full.width(), std::max(quenlix::narrowestSpan(full) * 0.99,
                                                  full.width() * 1e-6 * 0.99)))
            << name;
        // Back out with the anchor on the left edge, which is the lopsided way to do it: all
        // growth goes to the right until the full range stops it.
        PlotRange out = zoomed;
        for (int notch = 0; notch < 200; ++notch) {
            out = quenlix::zoomAround(out, out.low, quenlix::wheelZoomFactor(-120), full);
        }
        // Compared exactly, so the ends have to be those of the full range themselves and not
        // values computed close to them.
        EXPECT_EQ(out, full) << name;
    }
    EXPECT_EQ(quenlix::zoomAround({1e17, 1e17}, 1e17, 0.8, {1e17, 1e17 + 1e6}),
              (PlotRange{1e17, 1e17 + 1e6}))
        << "a view that is no range gives way to the whole";
}

// The second argument is the share of the width added on either side: 0 to 10 with 0.1 becomes -1
// to 11, and the NaN beside them is passed over. Two equal values have no width to take a share of
// and get 1 on either side instead, and without a finite value the range is 0 to 1.
TEST(PaddedRange, WidensASingleValueByOneOrWhatItsSizeResolves) {
    const std::vector<double> five{5, 5};
    EXPECT_EQ(quenlix::paddedRange(five, 0.05), (PlotRange{4, 6}));
    const std::vector<double> spread{0, 10, kNaN};
    EXPECT_EQ(quenlix::paddedRange(spread, 0.1), (PlotRange{-1, 11}));
    EXPECT_EQ(quenlix::paddedRange(std::vector<double>{kInf}, 0.1), (PlotRange{0, 1}));
    // Adding 1 to 1e17 gives 1e17 again, so a single large value needs a wider margin to become a
    // range. At the largest double the margin must not push an end or the width to infinity.
    for (const double value : {1e17, -1e17, 1e300, kLargest, -kLargest}) {
        const PlotRange range = quenlix::paddedRange(std::vector<double>{value}, 0.0);
        EXPECT_LE(range.low, value) << value;
        EXPECT_GE(range.high, value) << value;
        EXPECT_LT(range.low, range.high) << value;
        EXPECT_TRUE(std::isfinite(range.width())) << value;
    }
}

struct ShortfallCase {
    const char* name;
    std::vector<double> xs;
    std::vector<double> ys;
    // Filled by position. As the cases show, first comes the number of points without a finite
    // value, then whether the x values are too close for their size, then whether they span more
    // than a double holds; what is left out is 0 or false.
    quenlix::PlotShortfall expected;
};

// Needs no shared state, as plotShortfall judges the two lists alone.
class Shortfall : public ::testing::TestWithParam<ShortfallCase> {};

TEST_P(Shortfall, NamesWhatThePlotCannotShow) {
    const ShortfallCase& c = GetParam();
    EXPECT_EQ(quenlix::plotShortfall(c.xs, c.ys), c.expected);
}

// Around 1e17 doubles are 16 apart, so x values in steps of 16 are distinct and still count as too
// close; in steps of 1 they have all become the same number. A single point is no shortfall,
// having no neighbour to be told apart from. A point counts as missing if either coordinate is not
// finite: in the NaN case that is the first, third and fourth, hence 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shortfall,
    ::testing::Values(
        ShortfallCase{"Ordinary", {500.5, 501, 501.5}, {1, 2, 3}, {}},
        ShortfallCase{"OnePoint", {1e17}, {1}, {}},
        ShortfallCase{"FarCalibration", {1e17 + 16, 1e17 + 32, 1e17 + 48}, {1, 2, 3}, {0, true}},
        ShortfallCase{"FarCalibrationRoundedToOne", {1e17, 1e17, 1e17}, {1, 2, 3}, {0, true}},
        ShortfallCase{"NoneOfNaNs", {1, 2, kNaN, 4}, {kNaN, 2, 3, -kInf}, {3}},
        ShortfallCase{"WiderThanADouble", {-1e308, 0, 1e308}, {1, 2, 3}, {0, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt reports one notch of an ordinary wheel as an angle of 120. 0.8 and 1.25 are reciprocals, so a
// notch in and a notch out give the old width back, and an angle of 0 changes nothing.
TEST(WheelZoom, OneNotchZoomsInByAFifthAndBackOutTheOtherWay) {
    EXPECT_DOUBLE_EQ(quenlix::wheelZoomFactor(120), 0.8);
    EXPECT_DOUBLE_EQ(quenlix::wheelZoomFactor(-120), 1.25);
    EXPECT_DOUBLE_EQ(quenlix::wheelZoomFactor(0), 1.0);
}

// ---------------------------------------------------------------- the file as the preview reads it

// Two frames of two rows of three pixels, 16-bit counts 1..12 in file order, 500 + 0.5 x nm.
SpeFixture twoByTwoFile() {
    SpeFixture f;
    // Pixels count from 1 in the calibration, so the three of them lie at 500.5, 501 and 501.5 nm.
    f.calibration({500.0, 0.5}).xdim(3).ydim(2).frames(2).datatype(3).laser(488.0);
    // Pixels run fastest, then rows, then frames: 4, 5, 6 is the second row of the first frame and
    // 7 begins the second frame.
    f.samplesU16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    return f;
}

// Two regions of every frame (3 x 1 and 2 x 2 pixels, 4 bytes of metadata after them) in two
// frames, and their wavelengths in a version-3 footer, laser line 488 nm.
SpeFixture twoRegionFile() {
    quenlix::testing::FooterXml xml = quenlix::testing::twoRegionFooter();
    // Put into the footer before the file is built, so the line is read from the XML there; the
    // window test expects it to name that source.
    xml.laserLine = "488";
    return quenlix::testing::twoRegionFile(xml);
}

// Opens a file that the test takes to be readable. Google Test's ASSERT macros only work in
// functions returning void, so a failure is recorded with its text and an empty preview returned;
// the caller's own checks then run on that.
SpePreview opened(const std::string& path) {
    auto result = SpePreview::open(path);
    if (const auto* failure = std::get_if<quenlix::Failure>(&result)) {
        ADD_FAILURE() << "cannot open: " << quenlix::failureText(*failure);
        return {};
    }
    // The variant is moved from so that the preview is taken out of it without a copy.
    return std::get<SpePreview>(std::move(result));
}

// Reads one run, with all indices counted from 0. A run that the file does not hold comes back
// empty without a failure, so tests can check for absence; only a Failure is recorded as an error.
std::vector<double> runOf(const SpePreview& file, std::size_t region, std::size_t frame,
                          std::size_t row) {
    const quenlix::PreviewRun run = file.readRun(region, frame, row);
    if (const auto* failure = std::get_if<quenlix::Failure>(&run)) {
        ADD_FAILURE() << quenlix::failureText(*failure);
        return {};
    }
    return std::get<std::vector<double>>(run);
}

// The first column of every row of the file's tables, as the conversion writes them.
std::vector<std::vector<double>> tableXColumns(const std::string& path, XUnit unit) {
    const std::optional<quenlix::platform::FileSource> file = quenlix::openInputFile(path);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    quenlix::StringTables tables;
    // convertSpe reports success as an empty optional. The tables are collected in memory, so no
    // output file is written.
    EXPECT_EQ(quenlix::convertSpe(*file, {"t", ".spe"}, unit, tables), std::nullopt);
    std::vector<std::vector<double>> columns;
    // There is one table per region, which the caller checks against regionCount.
    for (const quenlix::StringSink& table : tables.tables) {
        std::istringstream lines(table.text);
        std::string line;
        std::vector<double> column;
        for (int n = 0; std::getline(lines, line); ++n) {
            // The first three lines of a table are headings and hold no values.
            if (n >= 3) {
                // Takes the text before the first tab. Should a line have no tab, find gives npos
                // and substr hands over the whole line.
                column.push_back(std::stod(line.substr(0, line.find('\t'))));
            }
        }
        columns.push_back(column);
    }
    return columns;
}

// Google Test makes a new object of this class for each test, so each one has a folder of its own
// and file names may repeat.
class PreviewFileTest : public ::testing::Test {
  protected:
    quenlix::testing::TempFolder folder;
};

TEST_F(PreviewFileTest, EveryFrameAndRowIsItsOwnRun) {
    twoByTwoFile().writeTo(folder / "scan.spe");
    const SpePreview file = opened(folder / "scan.spe");
    ASSERT_EQ(file.regionCount(), 1u);
    EXPECT_EQ(file.framesPresent(0), 2u);
    // A run is one row of one frame: two frames of two rows make 4.
    EXPECT_EQ(file.runsPresent(0), 4u);
    EXPECT_EQ(runOf(file, 0, 0, 0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(runOf(file, 0, 0, 1), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(runOf(file, 0, 1, 0), (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(runOf(file, 0, 1, 1), (std::vector<double>{10, 11, 12}));
    // Index 2 is one past the last frame; this and the row below must give nothing, not the data
    // that happens to follow.
    EXPECT_TRUE(runOf(file, 0, 2, 0).empty()) << "no third frame";
    EXPECT_TRUE(runOf(file, 0, 0, 2).empty()) << "no third row";
}

TEST_F(PreviewFileTest, AFileCutOffShowsWhatItHolds) {
    // The second frame's first row holds two of its three samples, its second row nothing.
    SpeFixture cut = twoByTwoFile();
    // Keeps the header, the 12 bytes of the first frame's six samples and 4 bytes of the second
    // frame, 16 of the 24 bytes of data.
    cut.truncate(quenlix::kSpeHeaderSize + 6 * 2 + 2 * 2);
    cut.writeTo(folder / "cut.spe");
    const SpePreview file = opened(folder / "cut.spe");
    // The two rows of the first frame and the row that was cut short: a run counts as present as
    // soon as it holds a sample.
    EXPECT_EQ(file.runsPresent(0), 3u);
    EXPECT_EQ(file.framesPresent(0), 2u);
    EXPECT_EQ(runOf(file, 0, 1, 0), (std::vector<double>{7, 8}));
    EXPECT_TRUE(runOf(file, 0, 1, 1).empty());
}

// A header that claims 65535 x 65535 pixels in 2^32 - 1 frames over five samples: the preview
// offers and reads what the file holds, without reserving what the header claims.
TEST_F(PreviewFileTest, AnAbsurdHeaderOverAFewSamplesShowsThoseSamples) {
    SpeFixture f;
    // The sizes claimed here multiply to far more than 32 bits can count, so the preview's
    // arithmetic on them is put to the test as well.
    f.calibration({500.0, 0.5}).xdim(65535).ydim(65535).frames(0xFFFFFFFFu).datatype(3);
    f.samplesU16({5, 4, 3, 2, 1});
    f.writeTo(folder / "absurd.spe");
    const SpePreview file = opened(folder / "absurd.spe");
    EXPECT_EQ(file.runsPresent(0), 1u);
    EXPECT_EQ(file.framesPresent(0), 1u);
    // The run is as long as the data, not the 65535 pixels of a full row.
    EXPECT_EQ(runOf(file, 0, 0, 0), (std::vector<double>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(runOf(file, 0, 0, 1).empty());
    // Within the frames the header claims but far behind the end of the file, so only the amount
    // of data can rule it out.
    EXPECT_TRUE(runOf(file, 0, 70000, 0).empty());
}

// The regions of a frame are stored one after the other, followed by 4 bytes of metadata. To reach
// the first region's run in the second frame, reading has to skip the first frame's other region
// and those bytes; a wrong stride would return numbers from a neighbour.
TEST_F(PreviewFileTest, RegionsOfANewerFileHaveTheirOwnRunsAndWavelengths) {
    twoRegionFile().writeTo(folder / "rois.spe");
    const SpePreview file = opened(folder / "rois.spe");
    ASSERT_EQ(file.regionCount(), 2u);
    EXPECT_EQ(file.framesPresent(0), 2u);
    EXPECT_EQ(file.layout(1).rows, 2u);
    EXPECT_EQ(runOf(file, 0, 1, 0), (std::vector<double>{40, 50, 60}));
    EXPECT_EQ(runOf(file, 1, 0, 0), (std::vector<double>{1200, 2}));
    EXPECT_EQ(runOf(file, 1, 1, 1), (std::vector<double>{7, 8}));
    EXPECT_EQ(file.xAxis(1, XUnit::Wavelength).values, (std::vector<double>{501.5, 503.5}));
}

// The preview's x values are the table's: compared with the text the conversion writes (three
// decimals), for the header's calibration and a footer's list, in every unit.
TEST_F(PreviewFileTest, XValuesAreTheTablesXColumn) {
    twoByTwoFile().writeTo(folder / "header.spe");
    twoRegionFile().writeTo(folder / "footer.spe");
    for (const char* name : {"header.spe", "footer.spe"}) {
        const SpePreview file = opened(folder / name);
        for (const XUnit unit :
             {XUnit::None, XUnit::Wavelength, XUnit::Wavenumber, XUnit::RamanShift}) {
            const auto columns = tableXColumns(folder / name, unit);
            ASSERT_EQ(columns.size(), file.regionCount());
            for (std::size_t k = 0; k < columns.size(); ++k) {
                const quenlix::PreviewXAxis axis = file.xAxis(k, unit);
                // This holds for XUnit::None as well: the flag marks the fallback after a problem,
                // not the choice of unit.
                EXPECT_FALSE(axis.pixelNumbers);
                // Fatal, since the loop below uses the table's length to index the axis.
                ASSERT_EQ(axis.values.size(), columns[k].size()) << name;
                for (std::size_t j = 0; j < columns[k].size(); ++j) {
                    // Half a unit of the third decimal, the most that rounding to three decimals
                    // can shift a value.
                    EXPECT_NEAR(axis.values[j], columns[k][j], 0.0005)
                        << name << " region " << k << " pixel " << j << " unit "
                        << static_cast<int>(unit);
                }
            }
        }
    }
}

struct AxisProblemCase {
    const char* name;
    // A function and not a finished fixture, so the file is put together only when its test runs.
    std::function<SpeFixture()> file;
    XUnit unit;
    // The message word for word, as the user gets to read it.
    std::string problem;
};

class XAxisProblem : public ::testing::TestWithParam<AxisProblemCase> {};

// A problem with the unit does not leave the axis empty: it still has one value per pixel,
// numbered from 1, together with the reason.
TEST_P(XAxisProblem, FallsBackToPixelNumbersAndSaysWhy) {
    const AxisProblemCase& c = GetParam();
    quenlix::testing::TempFolder folder;
    c.file().writeTo(folder / "p.spe");
    const quenlix::PreviewXAxis axis = opened(folder / "p.spe").xAxis(0, c.unit);
    EXPECT_TRUE(axis.pixelNumbers);
    EXPECT_EQ(axis.problem, c.problem);
    EXPECT_EQ(axis.values, (std::vector<double>{1, 2, 3}));
}

// Without a laser line the Raman shift would divide by 0 nm. Calibration coefficients of 0 and 0
// put all pixels at 0 nm, which is a division by zero for wavenumbers; for wavelengths nothing is
// divided, so that case has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, XAxisProblem,
    ::testing::Values(
        AxisProblemCase{
            "RamanShiftWithoutLaserLine", [] { return twoByTwoFile().laser(0.0); },
            XUnit::RamanShift,
            "Gleitkommadivision durch Null (Laserlinie 0 nm) – aufgetragen über der Pixelnummer"},
        AxisProblemCase{"WavenumberWithoutCalibration",
                        [] {
                            return twoByTwoFile().calibration({0.0, 0.0});
                        },
                        XUnit::Wavenumber,
                        "Gleitkommadivision durch Null (keine Wellenlängenkalibrierung) – "
                        "aufgetragen über der Pixelnummer"},
        AxisProblemCase{"WavelengthWithoutCalibration",
                        [] {
                            return twoByTwoFile().calibration({0.0, 0.0});
                        },
                        XUnit::Wavelength, "Keine Wellenlängenkalibrierung: x in Pixeln"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char* name;
    // Leaves the thing to be opened in the folder under the name x.spe, or nothing at all when the
    // file is meant to be missing.
    std::function<void(const quenlix::testing::TempFolder&)> make;
    quenlix::Failure failure;
};

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase> {};

// Goes through openEntry, the way a list entry is opened, and expects the value of the Failure
// itself, so that a file rejected for another reason does not pass.
TEST_P(UnreadableFile, GivesTheConversionsReason) {
    const UnreadableCase& c = GetParam();
    quenlix::testing::TempFolder folder;
    c.make(folder);
    const auto result = SpePreview::openEntry(folder / "x.spe");
    ASSERT_TRUE(std::holds_alternative<quenlix::Failure>(result));
    EXPECT_EQ(std::get<quenlix::Failure>(result), c.failure);
}

// Each wrong file differs from the good twoByTwoFile in one property, so the failure can be put
// down to that property. A folder by the name of the file counts as not found and not as a wrong
// format.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    ::testing::Values(
        UnreadableCase{"Missing", [](const auto&) {}, quenlix::Failure::InputNotFound},
        UnreadableCase{"NoIdentifier",
                       [](const auto& f) { twoByTwoFile().identifier(0).writeTo(f / "x.spe"); },
                       quenlix::Failure::WrongFormat},
        UnreadableCase{"CutInsideTheHeader",
                       [](const auto& f) { twoByTwoFile().truncate(3500).writeTo(f / "x.spe"); },
                       quenlix::Failure::WrongFormat},
        UnreadableCase{"CalibrationOrderTooHigh",
                       [](const auto& f) { twoByTwoFile().order(6).writeTo(f / "x.spe"); },
                       quenlix::Failure::WrongFormat},
        UnreadableCase{"AFolder",
                       [](const auto& f) { std::filesystem::create_directory(f / "x.spe"); },
                       quenlix::Failure::InputNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows itself finds a file in any letter case, under the name the entry spells; elsewhere the
// name is looked for as the file has it.
#ifdef _WIN32
constexpr const char* kFoundScan = "Scan.spe";
// Also what the window's title is expected to show for the entry second.txt when the file on disk
// is second.SPE.
constexpr const char* kFoundSecond = "second.spe";
#else
// A case-sensitive file system only opens the exact name, so the path reported is the one found on
// disk.
constexpr const char* kFoundScan = "Scan.SPE";
constexpr const char* kFoundSecond = "second.SPE";
#endif

TEST_F(PreviewFileTest, AnEntryFindsItsFileInAnyLetterCase) {
    twoByTwoFile().writeTo(folder / "Scan.SPE");
    // The entry's own extension is not what is looked for: Scan.txt leads to the .spe file beside
    // it.
    const auto result = SpePreview::openEntry(folder / "Scan.txt");
    ASSERT_TRUE(std::holds_alternative<SpePreview>(result));
    EXPECT_EQ(std::get<SpePreview>(result).path(), folder / kFoundScan);
}

// ---------------------------------------------------------------- the preview window

TEST(PreviewXAxisLabel, NamesTheUnitAsTheTablesSecondLineDoes) {
    // The texts are compared exactly, spaces included, because they have to match the table's
    // heading and its uneven spacing.
    const std::vector<std::pair<XUnit, QString>> cases{
        {XUnit::Wavelength, QStringLiteral("Wavelength [nm]")},
        {XUnit::Wavenumber, QStringLiteral("Wavenumber [/cm]")},
        {XUnit::RamanShift, QStringLiteral("Raman shift[/cm]")},
        {XUnit::None, QString()},
    };
    for (const auto& [unit, label] : cases) {
        EXPECT_EQ(quenlix::xAxisLabel(unit, false), label) << static_cast<int>(unit);
        // The second argument says that the axis fell back to pixel numbers, which overrides the
        // unit whatever it is.
        EXPECT_EQ(quenlix::xAxisLabel(unit, true), QStringLiteral("Pixel"));
    }
}

class PreviewWindowTest : public ::testing::Test {
  protected:
    TempConfig config;
    QTemporaryDir work;
    // Belongs to the form last made by showForm and is valid only as long as that form lives; null
    // before the first call.
    ScriptedDialogs* dialogs = nullptr;

    QString workPath(const QString& name) const { return work.filePath(name); }
    void write(const QString& name, const SpeFixture& fixture) const {
        // encodeName turns the QString into the bytes the file system uses, so names outside ASCII
        // survive the way to SpeFixture.
        fixture.writeTo(QFile::encodeName(workPath(name)).toStdString());
    }

    // Shows a form whose dialogs are scripted, so that no real box waits for a user. The type can
    // be replaced by a subclass, which the batch test uses to hook into the progress reports.
    template <typename Form = TForm1>
    std::unique_ptr<Form> showForm() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        // Taken before the move below, which leaves the unique_ptr empty.
        dialogs = scripted.get();
        auto form = std::make_unique<Form>(std::move(scripted));
        form->show();
        // Until the window is exposed, the places of its items are not settled and simulated
        // clicks could miss them.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Finds the previews through Qt's parent and child tree. The form keeps ownership, so the
    // pointers must not be deleted or used after the form is gone.
    static std::vector<PreviewWindow*> previews(const TForm1& form) {
        const auto found = form.findChildren<PreviewWindow*>();
        return {found.begin(), found.end()};
    }

    // Opens the preview of a list entry by double-clicking it, as a user would.
    static void doubleClickEntry(TForm1& form, int row) {
        // visualItemRect answers in the coordinates of the viewport, which is why the events go
        // there and not to the list widget around it.
        const QRect item = form.filelist->visualItemRect(form.filelist->item(row));
        // What a double-click brings: press and release, then the second press as a
        // double-click, then its release.
        QTest::mouseClick(form.filelist->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseDClick(form.filelist->viewport(), Qt::LeftButton, {}, item.center());
        QTest::mouseRelease(form.filelist->viewport(), Qt::LeftButton, {}, item.center());
    }
};

// The value beside the label in the preview's description of the file; empty when not there.
QString metadataValue(const PreviewWindow& preview, const QString& label) {
    for (int row = 0; row < preview.metadata->rowCount(); ++row) {
        // Labels stand in column 0 and their values in column 1; the first matching row wins.
        if (preview.metadata->item(row, 0)->text() == label) {
            return preview.metadata->item(row, 1)->text();
        }
    }
    return {};
}

// Right-clicks the entry and chooses the item from the list's menu; the items offered.
QStringList chooseFromEntryMenu(TForm1& form, int row, const QString& item) {
    QStringList offered;
    // Has to be set up before the event is sent, because an open menu waits for a choice and the
    // code after sendEvent would not be reached. By the time sendEvent returns, offered has been
    // filled.
    whenMenuShows([&offered, item](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            offered.append(action->text());
            if (action->text() == item) {
                menu->setActiveAction(action);
            }
        }
        // Return triggers the action made active above and so ends the wait.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // The entry is made current as well as pointed at, so both ways of naming it agree.
    form.filelist->setCurrentRow(row);
    const QPoint at = form.filelist->visualItemRect(form.filelist->item(row)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            form.filelist->viewport()->mapToGlobal(at));
    QApplication::sendEvent(form.filelist->viewport(), &event);
    return offered;
}

TEST_F(PreviewWindowTest, ADoubleClickOpensThePreviewOfThatEntry) {
    write("first.spe", twoByTwoFile());
    // Its laser line of 0 tells this file from the first one, whose samples are the same.
    write("second.SPE", twoByTwoFile().laser(0.0));
    const auto form = showForm();
    // The second entry differs from its file in extension and in letter case, so opening it also
    // goes through the search for the file.
    form->appendEntries({workPath("first.spe"), workPath("second.txt")});
    form->xeinheit->setCurrentIndex(0);  // nm

    doubleClickEntry(*form, 1);

    // Hides the helper function of the same name for the rest of this test; the window tests below
    // do so too.
    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Vorschau – ") + kFoundSecond)
        << "the file the entry leads to, as the conversion finds it";
    EXPECT_TRUE(opened[0]->isVisible());
    EXPECT_EQ(opened[0]->plot->ys(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(opened[0]->plot->xs(), (std::vector<double>{500.5, 501.0, 501.5}));
    EXPECT_EQ(opened[0]->plot->xLabel(), QStringLiteral("Wavelength [nm]"));
    EXPECT_EQ(opened[0]->plot->yLabel(), QStringLiteral("Intensität [Counts]"));
    // Described beside the plot: that entry's file, not the other one.
    EXPECT_EQ(metadataValue(*opened[0], QStringLiteral("Abmessungen")),
              QStringLiteral("3 Pixel × 2 Zeilen × 2 Frames"));
    EXPECT_EQ(metadataValue(*opened[0], QStringLiteral("Laserlinie")), QStringLiteral("–"));
}

TEST_F(PreviewWindowTest, TheListsContextMenuOffersThePreviewFirst) {
    write("first.spe", twoByTwoFile());
    write("second.spe", twoRegionFile());
    const auto form = showForm();
    form->appendEntries({workPath("first.spe"), workPath("second.spe")});

    // Compares the whole menu in its order, then relies on the helper having chosen the first
    // item.
    EXPECT_EQ(chooseFromEntryMenu(*form, 1, QStringLiteral("Vorschau")),
              QStringList({"Vorschau", "Zu einer Tabelle zusammenfassen...", "Ordner überwachen...",
                           "Entfernen", "Liste leeren"}));

    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->windowTitle(), QStringLiteral("Vorschau – second.spe"));
    EXPECT_EQ(opened[0]->region->count(), 2);
    EXPECT_EQ(metadataValue(*opened[0], QStringLiteral("Laserlinie")),
              QStringLiteral("488 nm (aus dem XML-Anhang)"));
    EXPECT_EQ(form->filelist->count(), 2) << "nothing removed";
}

// Frame, row and region choose the run on show; the main window's unit its x values.
TEST_F(PreviewWindowTest, FrameRowRegionAndUnitChangeThePlottedData) {
    write("rois.spe", twoRegionFile());
    const auto form = showForm();
    form->appendEntries({workPath("rois.spe")});
    form->xeinheit->setCurrentIndex(0);
    form->filelist->setCurrentRow(0);
    // Opens the preview of the current row directly; the clicks that lead there have tests of
    // their own.
    form->previewCurrentEntry();
    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 1u);
    PreviewWindow& preview = *opened[0];
    const auto& plot = *preview.plot;

    EXPECT_EQ(plot.ys(), (std::vector<double>{10, 20, 30}));
    // The boxes count from 1, so their maximum is the number of frames or rows.
    EXPECT_EQ(preview.frame->maximum(), 2);
    EXPECT_EQ(preview.row->maximum(), 1);
    preview.frame->setValue(2);
    EXPECT_EQ(plot.ys(), (std::vector<double>{40, 50, 60}));

    // Changing the region keeps the frame at 2 but has to renew the row's limit, the x values and
    // the run on show.
    preview.region->setCurrentIndex(1);
    EXPECT_EQ(preview.row->maximum(), 2) << "the second region has two rows";
    EXPECT_EQ(plot.xs(), (std::vector<double>{501.5, 503.5}));
    EXPECT_EQ(plot.ys(), (std::vector<double>{5, 6})) << "frame 2 kept";
    preview.row->setValue(2);
    EXPECT_EQ(plot.ys(), (std::vector<double>{7, 8}));
    preview.frame->setValue(1);
    EXPECT_EQ(plot.ys(), (std::vector<double>{3, 4}));

    // Set in the main window while the preview is already open: the preview has to follow without
    // being opened again.
    form->xeinheit->setCurrentIndex(1);  // absolute wavenumber
    EXPECT_EQ(plot.xLabel(), QStringLiteral("Wavenumber [/cm]"));
    ASSERT_EQ(plot.xs().size(), 2u);
    // A centimetre has 1e7 nm, so 501.5 nm is about 19940.18 /cm.
    EXPECT_NEAR(plot.xs()[0], 1e7 / 501.5, 1e-6);
    EXPECT_EQ(plot.ys(), (std::vector<double>{3, 4})) << "the run stays";
    form->xeinheit->setCurrentIndex(2);  // Raman shift from 488 nm
    // The laser's wavenumber less the pixel's: 20491.80 - 19860.97, about 630.83 /cm.
    EXPECT_NEAR(plot.xs()[1], 1e7 / 488.0 - 1e7 / 503.5, 1e-6);
    EXPECT_TRUE(preview.notice->isHidden());
}

// The two regions' frames with their 4 bytes after each described: the frame tracking number
// and when the exposure started, in milliseconds (frame 1: 1 and 250, frame 2: 2 and 500).
SpeFixture twoRegionFileWithFrameTimes() {
    quenlix::testing::FooterXml xml = quenlix::testing::twoRegionFooter();
    // Refers to the MetaBlock with the id 1 in the text below.
    xml.frameMetaFormat = "1";
    // Two 16-bit fields fill the 4 bytes after each frame. The resolution is in ticks per second,
    // so 250 ticks at 1000 are 0.25 s.
    xml.metaFormat =
        "<MetaFormat><MetaBlock id=\"1\"><FrameTrackingNumber type=\"UInt16\" bitDepth=\"16\"/>"
        "<TimeStamp event=\"ExposureStarted\" type=\"UInt16\" bitDepth=\"16\" "
        "resolution=\"1000\"/></MetaBlock></MetaFormat>";
    SpeFixture f = quenlix::testing::newerHeader();
    // The metadata is written along with the samples, as it is 16 bits wide too: three samples,
    // four samples, then 1 and 250; after that the second frame in the same order, ending in 2 and
    // 500.
    f.samplesU16({10, 20, 30, 1200, 2, 3, 4, 1, 250, 40, 50, 60, 5, 6, 7, 8, 2, 500});
    return f.footer(xml.text());
}

// Above the plot, what the file keeps after the frame on show; nothing for a file without it.
TEST_F(PreviewWindowTest, TheChosenFramesTimeIsShownWhereTheFileHasIt) {
    write("times.spe", twoRegionFileWithFrameTimes());
    write("plain.spe", twoByTwoFile());
    const auto form = showForm();
    form->appendEntries({workPath("times.spe"), workPath("plain.spe")});
    form->filelist->setCurrentRow(0);
    form->previewCurrentEntry();
    form->filelist->setCurrentRow(1);
    form->previewCurrentEntry();
    const auto opened = previews(*form);
    // A second entry gets a window of its own and leaves the first one open.
    ASSERT_EQ(opened.size(), 2u);
    PreviewWindow& times = *opened[0];
    EXPECT_FALSE(times.frameInfo->isHidden());
    EXPECT_EQ(times.frameInfo->text(),
              QStringLiteral("Frame-Nummer 1, Belichtungsbeginn 250 Ticks = 0.25 s"));
    times.frame->setValue(2);
    EXPECT_EQ(times.frameInfo->text(),
              QStringLiteral("Frame-Nummer 2, Belichtungsbeginn 500 Ticks = 0.5 s"));
    times.region->setCurrentIndex(1);
    EXPECT_EQ(times.frameInfo->text(),
              QStringLiteral("Frame-Nummer 2, Belichtungsbeginn 500 Ticks = 0.5 s"))
        << "a frame's metadata is the same for every region";
    // The span of the file's whole list, even though the region now chosen only covers 501.5 to
    // 503.5 nm.
    EXPECT_EQ(metadataValue(times, QStringLiteral("Kalibrierung")),
              QStringLiteral("Wellenlängenliste 500.000 bis 505.000 nm"));

    EXPECT_TRUE(opened[1]->frameInfo->isHidden());
    EXPECT_EQ(opened[1]->frameInfo->text(), QString());
}

TEST_F(PreviewWindowTest, AnXUnitThatCannotBeComputedShowsWhyAndPlotsOverPixels) {
    write("nolaser.spe", twoByTwoFile().laser(0.0));
    const auto form = showForm();
    form->appendEntries({workPath("nolaser.spe")});
    form->xeinheit->setCurrentIndex(2);
    form->filelist->setCurrentRow(0);
    form->previewCurrentEntry();
    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 1u);

    EXPECT_EQ(opened[0]->plot->xs(), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(opened[0]->plot->xLabel(), QStringLiteral("Pixel"));
    EXPECT_FALSE(opened[0]->notice->isHidden());
    // Only the beginning is compared here; the rest, on what is plotted instead, is covered by the
    // axis tests.
    EXPECT_TRUE(opened[0]->notice->text().startsWith(
        QStringLiteral("Gleitkommadivision durch Null (Laserlinie 0 nm)")));

    // Wavelengths need no laser line, so the same file plots normally again and the notice has to
    // go.
    form->xeinheit->setCurrentIndex(0);
    EXPECT_EQ(opened[0]->plot->xs(), (std::vector<double>{500.5, 501.0, 501.5}));
    EXPECT_TRUE(opened[0]->notice->isHidden());
}

TEST_F(PreviewWindowTest, AFileThatCannotBeReadShowsTheConversionsReason) {
    write("bad.spe", twoByTwoFile().identifier(0));
    const auto form = showForm();
    // gone.spe is never written; bad.spe exists but lacks its identifier.
    form->appendEntries({workPath("bad.spe"), workPath("gone.spe")});
    for (const int row : {0, 1}) {
        form->filelist->setCurrentRow(row);
        form->previewCurrentEntry();
    }
    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 2u);
    QStringList notices;
    for (const PreviewWindow* preview : opened) {
        notices.append(preview->notice->text());
        EXPECT_TRUE(preview->plot->ys().empty());
        // With no run to choose from, the box must not offer any frames.
        EXPECT_FALSE(preview->frame->isEnabled());
    }
    // Sorted so that the check does not depend on the order in which the windows are found.
    notices.sort();
    EXPECT_EQ(notices, QStringList({"Datei nicht gefunden", "Falsches Dateiformat"}));
    // The reason appears in the preview itself; a box on top of it would stop the user a second
    // time.
    EXPECT_TRUE(dialogs->errorBoxes.empty());
}

// A kinetic series of 400 frames of 4000 pixels: the preview holds the one run on show, and
// draws at most two points per pixel column of the plot.
TEST_F(PreviewWindowTest, AHugeFileIsReadOneRunAtATimeAndDrawnThinned) {
    constexpr std::size_t kPixels = 4000;
    constexpr std::uint32_t kFrames = 400;
    std::vector<std::uint16_t> samples(kPixels * kFrames);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Stays below 60000 and so fits 16 bits, while the large multiplier keeps neighbouring
        // samples far apart.
        samples[i] = static_cast<std::uint16_t>((i * 7919) % 60000);
    }
    SpeFixture f;
    f.calibration({400.0, 0.05}).xdim(kPixels).frames(kFrames).datatype(3).samplesU16(samples);
    write("series.spe", f);
    const auto form = showForm();
    form->appendEntries({workPath("series.spe")});
    form->xeinheit->setCurrentIndex(0);
    form->filelist->setCurrentRow(0);
    form->previewCurrentEntry();
    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 1u);
    PreviewWindow& preview = *opened[0];
    preview.resize(700, 500);
    // The plot has its real width only after the window is laid out, and the bound below is
    // computed from that width.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    EXPECT_EQ(preview.frame->maximum(), static_cast<int>(kFrames));
    // The last frame lies furthest into the file: its run begins at sample 399 * 4000 = 1596000.
    preview.frame->setValue(kFrames);
    const auto& plot = *preview.plot;
    ASSERT_EQ(plot.ys().size(), kPixels) << "one run held, not the file's samples";
    EXPECT_EQ(plot.ys()[0], samples[(kFrames - 1) * kPixels]);
    EXPECT_EQ(plot.ys()[kPixels - 1], samples[kFrames * kPixels - 1]);
    const auto columns = static_cast<std::size_t>(plot.plotArea().width());
    ASSERT_GT(columns, 100u);
    // Makes the last check meaningful: if the bound were above the 4000 points of the run, it
    // would hold without any thinning.
    ASSERT_LT(2 * columns + 2, kPixels);
    EXPECT_LE(plot.pointsToDraw().size(), 2 * columns + 2);
}

// Turns the wheel over a point given in the widget's own coordinates; 120 is one notch in, -120
// one notch out. sendEvent returns after the widget has handled the event, so the new view can be
// checked at once.
void sendWheel(QWidget& widget, QPoint at, int angle) {
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// The mouse moved over the widget, delivered as the window system delivers it. (QTest's mouse
// move moves the real cursor on a real window system, and the event comes later, if at all.)
void sendMouseMove(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Handled before sendEvent returns, so the readout is up to date for the next line.
    QApplication::sendEvent(&widget, &move);
}

TEST(SpectrumPlotWidget, WheelZoomsAroundTheMouseAndADoubleClickShowsEverything) {
    quenlix::SpectrumPlot plot;
    plot.resize(600, 400);
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i <= 1000; ++i) {
        xs.push_back(i);
        ys.push_back(i % 10);
    }
    plot.setSpectrum(xs, ys, QStringLiteral("Wavelength [nm]"), QStringLiteral("Counts"));
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    const QRect area = plot.plotArea();
    const QPoint quarter(area.left() + area.width() / 4, area.center().y());
    // Computed from the pixel really used, as dividing the width by 4 in whole pixels need not hit
    // x = 250 exactly.
    const double anchor = 1000.0 * (quarter.x() - area.left()) / area.width();

    sendWheel(plot, quarter, 120);
    const PlotRange zoomed = plot.visibleXRange();
    // One notch of 0.8 on the full width of 1000.
    EXPECT_NEAR(zoomed.width(), 800.0, 1e-9);
    EXPECT_NEAR((anchor - zoomed.low) / zoomed.width(), anchor / 1000.0, 1e-9)
        << "the x under the mouse stays where it is";

    sendMouseMove(plot, quarter);
    const QString readout = plot.readout();
    ASSERT_TRUE(readout.startsWith(QStringLiteral("x = "))) << readout.toStdString();
    bool isNumber = false;
    // Split at blanks, the readout begins with x, then the equals sign, then the number, which is
    // field 2.
    const double readX = readout.section(QLatin1Char(' '), 2, 2).toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << readout.toStdString();
    // One pixel stands for this much of the x axis, and the readout cannot be expected to be
    // finer.
    EXPECT_NEAR(readX, anchor, zoomed.width() / area.width()) << "the x under the mouse";
    EXPECT_TRUE(readout.contains(QStringLiteral("y = "))) << readout.toStdString();

    QTest::mouseDClick(&plot, Qt::LeftButton, {}, quarter);
    EXPECT_EQ(plot.visibleXRange(), (PlotRange{0, 1000}));

    sendMouseMove(plot, QPoint(2, 2));
    EXPECT_TRUE(plot.readout().isEmpty()) << "outside the plot area";
}

// Files whose points the plot cannot all show: the preview says so beside the plot, and still
// paints, reads out under the mouse and zooms with the wheel.
struct UnplottableCase {
    const char* name;
    std::function<SpeFixture()> file;
    QString notice;  // empty: none
};

// PreviewWindowTest already derives from Google Test's Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PreviewOfAnUnplottableFile : public PreviewWindowTest,
                                   public ::testing::WithParamInterface<UnplottableCase> {};

TEST_P(PreviewOfAnUnplottableFile, SaysWhatThePlotCannotShowAndStaysUsable) {
    const UnplottableCase& c = GetParam();
    write("odd.spe", c.file());
    const auto form = showForm();
    form->appendEntries({workPath("odd.spe")});
    form->xeinheit->setCurrentIndex(0);  // nm
    form->filelist->setCurrentRow(0);
    form->previewCurrentEntry();
    const auto opened = previews(*form);
    ASSERT_EQ(opened.size(), 1u);
    PreviewWindow& preview = *opened[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    // Compared as UTF-8 strings so that a mismatch is printed as readable text.
    EXPECT_EQ(preview.notice->text().toStdString(), c.notice.toStdString());
    EXPECT_EQ(preview.notice->isHidden(), c.notice.isEmpty());

    quenlix::SpectrumPlot& plot = *preview.plot;
    const QPoint middle = plot.plotArea().center();
    // More notches than it takes to get from the full range to a millionth of it, so the checks
    // below see the plot at its narrowest.
    for (int notch = 0; notch < 70; ++notch) {
        sendWheel(plot, middle, 120);
    }
    const PlotRange view = plot.visibleXRange();
    EXPECT_LT(view.low, view.high);
    sendMouseMove(plot, middle);
    EXPECT_TRUE(plot.readout().startsWith(QStringLiteral("x = "))) << plot.readout().toStdString();
    // grab paints the widget into an image right away, so the drawing code runs on the narrow view
    // within this test.
    EXPECT_FALSE(plot.grab().isNull());
    EXPECT_TRUE(dialogs->errorBoxes.empty());
}

// Shared by the cases around 1e17; the number is part of the text, so it only suits x values of
// that size.
const QString kFarValues = QStringLiteral(
    "Die x-Werte (um 1e+17) liegen für ihre Größe zu dicht beieinander: die Vorschau kann sie "
    "nicht auseinanderhalten");

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewOfAnUnplottableFile,
    ::testing::Values(
        // Neighbouring doubles near 1e17 lie 16 apart: these x values are three of them.
        UnplottableCase{"FarCalibration",
                        [] {
                            SpeFixture f;
                            f.calibration({1e17, 16.0}).xdim(4).frames(1).datatype(3);
                            return f.samplesU16({1, 5, 3, 9});
                        },
                        kFarValues},
        UnplottableCase{"FarCalibrationRoundedToOneValue",
                        [] {
                            SpeFixture f;
                            // The steps of 1 nm are lost in the gap of 16 between doubles: all
                            // four pixels end up at 1e17.
                            f.calibration({1e17, 1.0}).xdim(4).frames(1).datatype(3);
                            return f.samplesU16({1, 5, 3, 9});
                        },
                        kFarValues},
        UnplottableCase{"FarWavelengthList",
                        [] {
                            quenlix::testing::FooterXml xml;
                            // The same trouble reached through a footer's list instead of the
                            // header's calibration: the two wavelengths are neighbouring doubles.
                            xml.wavelengthList =
                                "<Wavelength xml:space=\"preserve\">100000000000000000,"
                                "100000000000000016</Wavelength>";
                            SpeFixture f = quenlix::testing::newerHeader();
                            return f.samplesU16({10, 20}).footer(xml.text());
                        },
                        kFarValues},
        // 1340 pixels 1 nm apart near 1e13 nm: plotted, but zoomed in no further than the
        // doubles there tell apart.
        UnplottableCase{"FarCalibrationWideEnough",
                        [] {
                            SpeFixture f;
                            f.calibration({1e13, 1.0}).xdim(1340).frames(1).datatype(3);
                            // All samples are equal, so the y axis has to make a range out of a
                            // single value as well.
                            return f.samplesU16(std::vector<std::uint16_t>(1340, 7));
                        },
                        QString()},
        UnplottableCase{
            "OneSampleNotANumber",
            [] {
                SpeFixture f;
                f.calibration({500.0, 0.5}).xdim(3).frames(1).datatype(0);
                // Only floating-point samples can hold NaN or infinity, which is why this case and
                // the next leave the 16-bit type. The notice also has to use the singular for one
                // point.
                return f.samplesF32({1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f});
            },
            QStringLiteral("1 Punkt ohne endlichen Wert (NaN oder unendlich) fehlt im Bild")},
        UnplottableCase{
            "TwoSamplesInfinite",
            [] {
                SpeFixture f;
                f.calibration({500.0, 0.5}).xdim(3).frames(1).datatype(0);
                constexpr float kInfinite = std::numeric_limits<float>::infinity();
                // Leaves one finite sample, so the plot has a single y value to scale by.
                return f.samplesF32({kInfinite, 2.0f, -kInfinite});
            },
            QStringLiteral("2 Punkte ohne endlichen Wert (NaN oder unendlich) fehlen im Bild")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the window during a batch

// Runs the probe once, from the window's event loop, as it takes the batch's first progress
// report. The batch does not wait for that report, but it still waits for its summary box, which
// comes later: so the batch is still running while the probe runs. The form notes whether it
// showed the batch's status then.
class ProbingForm : public TForm1 {
  public:
    using TForm1::TForm1;
    // Set by the test before it starts the batch; while it is empty, progress reports pass through
    // unchanged.
    std::function<void()> probe;
    // Tells the test that the probe ran, and ran at the right moment; it stays false if either is
    // not so.
    bool probeRanDuringBatch = false;

    void setProgress(int percent) override {
        TForm1::setProgress(percent);
        if (probe) {
            probeRanDuringBatch = status->text() == QStringLiteral("Working...");
            // Emptied before it runs, because the probe's events may lead to another progress
            // report and would then start it again. A moved-from std::function is in an
            // unspecified state, hence the explicit nullptr.
            const auto run = std::move(probe);
            probe = nullptr;
            run();
        }
    }
};

// Tries each way of opening a preview while the batch runs: double-click, context menu and the
// direct call. The same double-click is repeated afterwards, to show that it was the batch that
// held it back.
TEST_F(PreviewWindowTest, NoPreviewOpensDuringABatch) {
    write("one.spe", twoByTwoFile());
    write("two.spe", twoByTwoFile());
    bool menuCameUp = false;
    const auto form = showForm<ProbingForm>();
    form->appendEntries({workPath("one.spe"), workPath("two.spe")});
    form->filelist->setCurrentRow(0);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Captures by reference, which holds because the form and the flag outlive the click on Start
    // that runs the probe.
    form->probe = [&] {
        doubleClickEntry(*form, 1);
        // Were the menu to come up, it would wait for a choice: this closes it again.
        QTimer::singleShot(0, form.get(), [&menuCameUp] {
            // No active popup means the right-click was ignored, and the flag stays false.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                menuCameUp = true;
                popup->close();
            }
        });
        const QPoint at = form->filelist->visualItemRect(form->filelist->item(0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                form->filelist->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->filelist->viewport(), &event);
        form->previewCurrentEntry();
    };

    // The batch runs to its end within this click, so the checks below see the state after it.
    QTest::mouseClick(form->start, Qt::LeftButton);

    // Without this, the next two checks would also pass if the probe had not run at all.
    EXPECT_TRUE(form->probeRanDuringBatch);
    EXPECT_FALSE(menuCameUp);
    EXPECT_TRUE(previews(*form).empty());

    doubleClickEntry(*form, 1);
    EXPECT_EQ(previews(*form).size(), 1u) << "input counts again after the batch";
}

}  // namespace
