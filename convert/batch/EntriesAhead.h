#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/BatchRequest.h"
#include "batch/EntryConversion.h"
#include "batch/Lookahead.h"
#include "batch/Workspace.h"
#include "entry/EntryNames.h"

namespace quenlix {

// A small entry's early steps done ahead of its turn: its names, its input read whole, and its
// conversion into tables in memory.
struct ConvertedAhead {
    EntryNames names;
    std::string inputPath;
    std::vector<char> input;  // the bytes converted
    TablesInMemory tables;
};

// The look ahead of a batch: a helper thread runs the early steps of the next small entries,
// with a workspace of its own that is used by that thread alone and outlives it.
class EntriesAhead {
  public:
    // Runs nothing where the request asks for no look ahead, or for a single entry.
    explicit EntriesAhead(const BatchRequest& request);

    // Entry `index`, the next one in order, as converted ahead; null when it was left to its
    // turn (or the look ahead runs nothing).
    std::unique_ptr<ConvertedAhead> take(std::size_t index);

  private:
    Workspace workspace_;  // first, so that it outlives the helper thread
    std::optional<Lookahead<std::unique_ptr<ConvertedAhead>>> lookahead_;
};

// Whether the entry's input in its turn still holds what was converted ahead.
bool stillTheSameInput(const std::string& entry, const ConvertedAhead& ahead);

}  // namespace quenlix
