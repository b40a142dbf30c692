#pragma once

#include <QStringList>

#include "axis/XUnit.h"

namespace quenlix {

// The window's drop-down list of x units, top to bottom. The settings keep the position of the
// selected item, so the positions are part of what every user has stored: add units at the end.
QStringList unitListLabels();

// The unit of a list position; any position the list does not have (-1: nothing selected) is
// XUnit::None.
XUnit unitAtListIndex(int index);

}  // namespace quenlix
