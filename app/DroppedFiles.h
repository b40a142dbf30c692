#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace quenlix {

// The list entries for files and folders dropped onto the window, in the order given: a file as
// its full path, a folder as its SPE files (names ending in ".spe" in any case, not looking into
// subfolders) sorted by name, numbers by their value. Anything else is left out.
QStringList entriesFromDrop(const QList<QUrl>& urls);

// Whether a drag carries anything entriesFromDrop() might take.
bool carriesLocalFiles(const QList<QUrl>& urls);

}  // namespace quenlix
