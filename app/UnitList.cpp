/*
 * Keeps the labels and units of the x unit list in one table, so that a position in the returned
 * labels is also the index of the matching unit.
 */
#include "UnitList.h"

#include <QString>
#include <array>
#include <cstddef>

namespace quenlix {

namespace {

struct UnitItem {
    XUnit unit;
    const char* label;  // UTF-8
};

constexpr std::array kUnitItems{
    UnitItem{XUnit::Wavelength, "Wellenlänge [nm]"},
    UnitItem{XUnit::Wavenumber, "abs. Wellenzahl [1/cm]"},
    UnitItem{XUnit::RamanShift, "rel. Wellenzahl [1/cm]"},
};

}  // namespace

QStringList unitListLabels() {
    QStringList labels;
    for (const UnitItem& item : kUnitItems) {
        labels.append(QString::fromUtf8(item.label));
    }
    return labels;
}

XUnit unitAtListIndex(int index) {
    // Position 2 gives RamanShift; 3 is past the end and gives None.
    if (index < 0 || static_cast<std::size_t>(index) >= kUnitItems.size()) {
        return XUnit::None;
    }
    return kUnitItems[static_cast<std::size_t>(index)].unit;
}

}  // namespace quenlix
