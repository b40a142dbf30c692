// Fuzz target: deriveEntryNames for arbitrary entry and output-folder texts, in both path
// styles, checked against the rules for folder part, base name and extension.
//
// Input: the entry text, a NUL byte, the output-folder text (no NUL: the folder text is empty).

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "entry/EntryNames.h"

using quenlix::deriveEntryNames;
using quenlix::EntryNames;
using quenlix::PathStyle;

namespace {

bool isSeparator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void check(const std::string& entry, const std::string& outputFolder, PathStyle style) {
    const EntryNames n = deriveEntryNames(entry, outputFolder, style);
    const char* separator = style == PathStyle::Windows ? "\\" : "/";

    // The input and output paths are put together from the parts.
    FUZZ_CHECK(n.inputPath == n.folder + n.baseName + ".spe");
    FUZZ_CHECK(n.outputPath ==
               (outputFolder.empty() ? n.folder : outputFolder + separator) + n.baseName + ".txt");

    // The folder part is the entry up to and including its last separator.
    FUZZ_CHECK(entry.compare(0, n.folder.size(), n.folder) == 0);
    FUZZ_CHECK(n.folder.empty() || isSeparator(n.folder.back(), style));
    const std::string_view rest = std::string_view(entry).substr(n.folder.size());
    for (const char c : rest) {
        FUZZ_CHECK(!isSeparator(c, style));
    }
    for (const char c : n.baseName) {
        FUZZ_CHECK(!isSeparator(c, style));
    }

    // The extension runs from the last dot; without a dot it is the whole entry.
    const std::size_t lastDot = entry.rfind('.');
    if (lastDot == std::string::npos) {
        FUZZ_CHECK(n.extension == entry);
        FUZZ_CHECK(n.baseName.empty());
    } else {
        FUZZ_CHECK(n.extension == entry.substr(lastDot));
        FUZZ_CHECK(endsWith(entry, n.extension));
        if (lastDot >= n.folder.size()) {
            // The dot lies in the file name: base name + extension is the file name.
            FUZZ_CHECK(n.baseName + n.extension == rest);
        } else {
            // The last dot lies in a folder name: no base name.
            FUZZ_CHECK(n.baseName.empty());
        }
    }
    FUZZ_CHECK(n.baseName.size() <= entry.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string entry = input.substr(0, split);
    const std::string outputFolder = split == std::string::npos ? "" : input.substr(split + 1);
    check(entry, outputFolder, PathStyle::Posix);
    check(entry, outputFolder, PathStyle::Windows);
    return 0;
}
