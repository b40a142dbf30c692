#include "batch/EntriesAhead.h"

#include <filesystem>

#include "entry/InputFile.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace quenlix {

namespace {

// Inputs up to this size are converted ahead; larger ones in their turn, by the table's helpers.
constexpr std::size_t kAheadInputLimit = std::size_t{1} << 18;
// Entries converted ahead at most: their tables wait in memory.
constexpr std::size_t kAheadWindow = 4;

bool endsWithSpe(const std::string& path) {
    return path.size() >= 4 && equalIgnoringAsciiCase(path.substr(path.size() - 4), ".spe");
}

// An input read ahead must not be one the batch may still write before its turn. The batch
// writes only tables (".txt", ".csv", ".jdx") and their temporary files (".part"), and an input is
// always a
// ".spe" file, found under its own name; a link might still lead to a table, so links are left
// to their turn. (Changes from outside the batch are caught in the entry's turn.)
bool readableAhead(const std::string& inputPath) {
    std::error_code error;
    return endsWithSpe(inputPath) &&
           std::filesystem::symlink_status(platform::pathFromText(inputPath), error).type() ==
               std::filesystem::file_type::regular;
}

// The input to convert ahead: a plain ".spe" file under the entry's own input name, found with
// one look-up (the search would end at it, and the check for links is that look-up), or else
// the one the search finds, if it may be read ahead; empty when none may.
std::string inputToReadAhead(const std::string& entry, const EntryNames& names) {
    if (readableAhead(names.inputPath)) {
        return names.inputPath;
    }
    const std::string found = findInputFile(entry, names);
    return found != names.inputPath && readableAhead(found) ? found : std::string();
}

// The entry converted into memory, or nothing when it is left to its turn: an input that is
// missing, unreadable, a link or large is then opened and reported on as without a look ahead.
// The input is read whole with one read and parsed from memory: through the file, the header,
// footer and sample readers would take a system call each.
std::unique_ptr<ConvertedAhead> convertAhead(const std::string& entry, const BatchRequest& request,
                                             Workspace& workspace) {
    auto ahead = std::make_unique<ConvertedAhead>();
    ahead->names = deriveEntryNames(entry, request.outputFolder, request.pathStyle, request.format);
    ahead->inputPath = inputToReadAhead(entry, ahead->names);
    if (ahead->inputPath.empty()) {
        return nullptr;
    }
    std::optional<std::vector<char>> input =
        platform::readSmallFile(ahead->inputPath, kAheadInputLimit);
    if (!input) {
        return nullptr;
    }
    ahead->input = std::move(*input);
    const MemorySource source(ahead->input.data(), ahead->input.size());
    ahead->tables.convert(source, ahead->names, {request.unit, request.frameTimes}, request.format,
                          workspace);
    return ahead;
}

}  // namespace

EntriesAhead::EntriesAhead(const BatchRequest& request) {
    // Only where inputs can be parsed from memory, as the look ahead parses them.
    const std::size_t count = request.entries.size();
    if (request.lookahead && count > 1) {
        lookahead_.emplace(count, kAheadWindow, [&request, this](std::size_t i) {
            return convertAhead(request.entries[i], request, workspace_);
        });
    }
}

std::unique_ptr<ConvertedAhead> EntriesAhead::take(std::size_t index) {
    return lookahead_ ? lookahead_->take(index) : nullptr;
}

// Whether the entry's input in its turn still holds what was converted ahead: found at the same
// path, and read again there, whole, with the same bytes. The table is then made from what the
// file holds during the entry's turn. Anything less would miss a file rewritten at the same size
// with its time set back (as a copy that keeps times leaves it), and a read ahead that met a
// write half done, after which size and time stay as they were; such an entry, and one whose
// input is gone or replaced, is converted in its turn, as without a look ahead. Where the input
// was found under the entry's own input path, reading it there tells that the path still leads
// to a regular file, so the search would find it there again first; the search is left out, a
// look-up per file of a batch of small ones. Reading again takes the batch's thread five system
// calls per file where a look at the status would take one, a small part of what the look
// ahead takes off it (bench/README.md: look ahead's second read).
bool stillTheSameInput(const std::string& entry, const ConvertedAhead& ahead) {
    if (ahead.inputPath != ahead.names.inputPath &&
        findInputFile(entry, ahead.names) != ahead.inputPath) {
        return false;
    }
    const std::optional<std::vector<char>> now =
        platform::readSmallFile(ahead.inputPath, kAheadInputLimit);
    return now && *now == ahead.input;
}

}  // namespace quenlix
