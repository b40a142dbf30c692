#pragma once

#include <cstddef>
#include <string>

#include "platform/PathText.h"
#include "table/TableFormat.h"

namespace quenlix {

using platform::nativePathStyle;
using platform::PathStyle;

// The names derived from one list entry.
struct EntryNames {
    std::string folder;      // up to and including the last separator; empty when there is none
    std::string baseName;    // after the last separator, before the last dot; empty when the dot is
                             // not after the separator
    std::string extension;   // from the last dot on; the whole entry when there is no dot
    std::string inputPath;   // folder + base name + ".spe"
    std::string outputPath;  // folder (or output folder) + base name + the table's extension
    std::string tableExtension;  // ".txt", ".csv" or ".jdx", as the table's format says
};

EntryNames deriveEntryNames(const std::string& entry, const std::string& outputFolder,
                            PathStyle style = nativePathStyle(),
                            TableFormat format = TableFormat::Text);

// The table of region k >= 2 of a file with several regions: beside the output path, with
// "_roi<k>" before its extension (probe1.txt, probe1_roi2.txt, ...).
std::string regionOutputPath(const EntryNames& names, std::size_t region);

}  // namespace quenlix
