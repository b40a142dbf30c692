/*
 * Turns a table's x values into one run of cell text and hands out the last such column again
 * while the headers ask for the same one. A call to column() with a footer computes its cells
 * afresh and leaves the cache alone. Without a footer, the header fields and the unit form a key,
 * and only a changed key leads to a new column.
 */
#include "table/XColumnCells.h"

#include <cstring>

#include "axis/XAxis.h"
#include "table/CellFormat.h"

namespace quenlix {

XColumnCells XColumnCells::of(const std::vector<long double>& xs) {
    XColumnCells cells;
    cells.ends.reserve(xs.size());
    char cell[kMaxCellText + 8];
    for (const long double x : xs) {
        const char* end = writeFixedCell(cell, x);
        cells.text.append(cell, static_cast<std::size_t>(end - cell));
        // Cells of 3 and 2 characters give ends 3 and 5, so cell(1) is the 2 characters from
        // offset 3.
        cells.ends.push_back(cells.text.size());
    }
    return cells;
}

XColumnCache::Key XColumnCache::Key::of(const SpeHeader& header, XUnit unit) {
    Key key;
    key.xdim = header.xdim;
    key.xDimDet = header.xDimDet;
    key.startx = header.startx;
    key.groupx = header.groupx;
    key.polynomOrder = header.polynom_order;
    std::memcpy(key.coefficients, header.polynom_coeff, sizeof key.coefficients);
    key.laserLine = header.laser_position;
    key.unit = unit;
    return key;
}

// The doubles are compared as bits: a NaN is then the same as itself, and 0 and -0 differ.
bool XColumnCache::Key::sameAs(const Key& other) const {
    // Compared member by member: a memcmp of the whole struct would also read the padding before
    // the doubles.
    return xdim == other.xdim && xDimDet == other.xDimDet && startx == other.startx &&
           groupx == other.groupx && polynomOrder == other.polynomOrder && unit == other.unit &&
           std::memcmp(coefficients, other.coefficients, sizeof coefficients) == 0 &&
           std::memcmp(&laserLine, &other.laserLine, sizeof laserLine) == 0;
}

std::shared_ptr<const XColumnCells> XColumnCache::column(const SpeHeader& header,
                                                         const SpeFooter* footer,
                                                         std::size_t region, XUnit unit) {
    // The key holds nothing of the footer or the region, so such a column can be neither looked up
    // nor kept.
    if (footer != nullptr) {
        return std::make_shared<const XColumnCells>(
            XColumnCells::of(xColumn(header, footer, region, unit, fit_)));
    }
    const Key key = Key::of(header, unit);
    // key_ starts as all zeros, which a header could match, so cells_ must be set before the keys
    // count.
    if (!cells_ || !key.sameAs(key_)) {
        // Computed first, kept after: a fault leaves the cache as it was.
        cells_ = std::make_shared<const XColumnCells>(
            XColumnCells::of(xColumn(header, nullptr, 0, unit, fit_)));
        key_ = key;
    }
    return cells_;
}

}  // namespace quenlix
