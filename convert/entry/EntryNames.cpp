/*
 * Splits a list entry at its last separator and last dot, then joins the pieces into the input
 * path to look for and the table path to write. It works on text alone, without asking the file
 * system. regionOutputPath relies on deriveEntryNames having ended outputPath with tableExtension.
 */
#include "entry/EntryNames.h"

namespace quenlix {

namespace {

// Outside the Windows style a backslash is an ordinary character of a file name.
bool isSeparator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

const char* separatorText(PathStyle style) {
    return style == PathStyle::Windows ? "\\" : "/";
}

}  // namespace

EntryNames deriveEntryNames(const std::string& entry, const std::string& outputFolder,
                            PathStyle style, TableFormat format) {
    // Positions count from 1 here, 0 meaning "none", so that "the dot lies after the separator"
    // is a plain comparison.
    std::size_t lastSeparator = 0;
    std::size_t lastDot = 0;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        if (isSeparator(entry[i], style)) {
            lastSeparator = i + 1;
        } else if (entry[i] == '.') {
            lastDot = i + 1;
        }
    }

    EntryNames names;
    names.folder = entry.substr(0, lastSeparator);
    if (lastDot > lastSeparator) {
        // For "data/probe1.spe" lastSeparator is 5 and lastDot 12, so 12 - 1 - 5 = 6 characters
        // from index 5 give "probe1".
        names.baseName = entry.substr(lastSeparator, lastDot - 1 - lastSeparator);
    }
    names.extension = lastDot == 0 ? entry : entry.substr(lastDot - 1);
    names.inputPath = names.folder + names.baseName + ".spe";
    names.tableExtension = tableExtension(format);
    if (outputFolder.empty()) {
        names.outputPath = names.folder + names.baseName + names.tableExtension;
    } else {
        names.outputPath =
            outputFolder + separatorText(style) + names.baseName + names.tableExtension;
    }
    return names;
}

std::string regionOutputPath(const EntryNames& names, std::size_t region) {
    // Cutting by length keeps dots in the base name: "a.b.txt" becomes "a.b_roi2.txt".
    const std::size_t suffix = names.tableExtension.size();  // which every output path ends in
    return names.outputPath.substr(0, names.outputPath.size() - suffix) + "_roi" +
           std::to_string(region) + names.tableExtension;
}

}  // namespace quenlix
