#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "axis/TCurveFit.h"
#include "axis/XUnit.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"

namespace quenlix {

// The x column of a table as the text of its cells, each made once by the table's cell writer.
struct XColumnCells {
    std::string text;               // every cell's text, one after the other
    std::vector<std::size_t> ends;  // where cell j ends in `text`

    static XColumnCells of(const std::vector<long double>& xs);

    std::size_t size() const { return ends.size(); }
    std::string_view cell(std::size_t j) const {
        const std::size_t begin = j == 0 ? 0 : ends[j - 1];
        return std::string_view(text).substr(begin, ends[j] - begin);
    }
};

// The x column of the last file whose column came from its header, kept for the next one: the
// files of a batch mostly share their calibration, and for a single 1340-pixel spectrum the
// column (a least-squares fit, 1340 polynomials and the cells' text) costs more processor time
// than the rest of the conversion (bench/README.md: x column cache). A column is taken from the
// cache only when everything it is computed from is the same, bit for bit.
class XColumnCache {
  public:
    // The cells of xColumn(header, footer, region, unit); throws FloatingPointFault as it does.
    std::shared_ptr<const XColumnCells> column(const SpeHeader& header, const SpeFooter* footer,
                                               std::size_t region, XUnit unit);

  private:
    // Every field that the column from the header is computed from.
    struct Key {
        std::uint16_t xdim = 0;
        std::uint16_t xDimDet = 0;
        std::uint16_t startx = 0;
        std::uint16_t groupx = 0;
        std::uint8_t polynomOrder = 0;
        double coefficients[6] = {};
        double laserLine = 0.0;
        XUnit unit = XUnit::None;

        static Key of(const SpeHeader& header, XUnit unit);
        bool sameAs(const Key& other) const;
    };

    Key key_;
    std::shared_ptr<const XColumnCells> cells_;
    TCurveFit fit_;  // re-bases each new column's calibration, its point storage kept
};

}  // namespace quenlix
