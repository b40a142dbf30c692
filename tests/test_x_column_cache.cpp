/*
 * Checks that a cache of x columns hands back its stored column for an unchanged request and
 * computes a new one once a header field or the unit differs. A calibrated header built from the
 * probe fixture is the common starting point, and each test alters copies of it. Reuse is judged
 * by comparing the returned handles, correctness by comparing text with a column computed without
 * the cache. A last test pins down how the cells are joined into that text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "CorePrinting.h"
#include "SpeFixture.h"
#include "axis/XAxis.h"
#include "table/XColumnCells.h"

using namespace quenlix;
using quenlix::testing::probeFixture;

namespace {

SpeHeader calibratedHeader() {
    SpeHeader header = parseSpeHeader(probeFixture().bytes());
    header.xdim = 40;
    header.xDimDet = 1340;
    header.polynom_order = 2;
    // With order 2 the last three coefficients lie beyond the polynomial, so a test can change
    // them without moving the curve.
    const double coefficients[6] = {540.0, 0.05, -1e-6, 0.0, 0.0, 0.0};
    std::copy_n(coefficients, 6, header.polynom_coeff);
    header.laser_position = 532.0;
    return header;
}

std::string textOf(const std::vector<long double>& xs) {
    return XColumnCells::of(xs).text;
}

// The next file's column comes from the cache only when every field it is computed from is the
// same; a change of any one of them gives that file's own column.
TEST(XColumnCache, ReusesAColumnOnlyForTheSameCalibrationLayoutAndUnit) {
    struct Change {
        const char* field;
        std::function<void(SpeHeader&)> apply;
    };
    // Each row must differ from the base header. startx and groupx keep the fixture's values, so
    // the fixture must not already hold 5 and 2. The -0 row compares equal to 0 under ==, so a
    // plain floating-point comparison of the fields would miss it.
    const std::vector<Change> changes = {
        {"xdim", [](SpeHeader& h) { h.xdim = 41; }},
        {"xDimDet", [](SpeHeader& h) { h.xDimDet = 1024; }},
        {"startx", [](SpeHeader& h) { h.startx = 5; }},
        {"groupx", [](SpeHeader& h) { h.groupx = 2; }},
        {"order", [](SpeHeader& h) { h.polynom_order = 1; }},
        {"coefficient 2", [](SpeHeader& h) { h.polynom_coeff[2] = -2e-6; }},
        {"unused coefficient 5", [](SpeHeader& h) { h.polynom_coeff[5] = 1e-30; }},
        {"laser line", [](SpeHeader& h) { h.laser_position = 785.0; }},
        {"-0 for 0", [](SpeHeader& h) { h.polynom_coeff[4] = -0.0; }},
    };
    const SpeHeader base = calibratedHeader();
    for (const Change& change : changes) {
        XColumnCache cache;
        const auto first = cache.column(base, nullptr, 0, XUnit::RamanShift);
        EXPECT_EQ(cache.column(base, nullptr, 0, XUnit::RamanShift), first) << change.field;
        SpeHeader changed = base;
        change.apply(changed);
        const auto next = cache.column(changed, nullptr, 0, XUnit::RamanShift);
        // Compares handles, since a change to an unused coefficient can leave the text identical.
        EXPECT_NE(next, first) << change.field;
        EXPECT_EQ(next->text, textOf(xColumn(changed, nullptr, 0, XUnit::RamanShift)))
            << change.field;
    }
    // Same header, other unit: the unit has to count in the match too.
    XColumnCache cache;
    cache.column(base, nullptr, 0, XUnit::RamanShift);
    EXPECT_EQ(cache.column(base, nullptr, 0, XUnit::Wavelength)->text,
              textOf(xColumn(base, nullptr, 0, XUnit::Wavelength)));
}

// A file whose column faults throws every time it is asked and leaves the cached column as it
// was.
TEST(XColumnCache, AFaultLeavesTheCacheAsItWas) {
    XColumnCache cache;
    const SpeHeader good = calibratedHeader();
    const auto first = cache.column(good, nullptr, 0, XUnit::RamanShift);
    SpeHeader noLaser = good;
    noLaser.laser_position = 0.0;
    EXPECT_THROW(cache.column(noLaser, nullptr, 0, XUnit::RamanShift), FloatingPointFault);
    // Asked twice so that a failed request cannot be answered from the cache the second time.
    EXPECT_THROW(cache.column(noLaser, nullptr, 0, XUnit::RamanShift), FloatingPointFault);
    EXPECT_EQ(cache.column(good, nullptr, 0, XUnit::RamanShift), first);
}

// The text has no separators, so cell boundaries cannot be read from it: these cells take 7, 6 and
// 9 characters, starting at 0, 7 and 13.
TEST(XColumnCells, CellsAreTheFormattedValuesOneAfterTheOther) {
    const XColumnCells cells = XColumnCells::of({500.1L, -7.25L, 12345.6786L});
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells.cell(0), "500.100");
    EXPECT_EQ(cells.cell(1), "-7.250");
    EXPECT_EQ(cells.cell(2), "12345.679");
    EXPECT_EQ(cells.text, "500.100-7.25012345.679");
}

}  // namespace
