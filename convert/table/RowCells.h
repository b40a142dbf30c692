#pragma once

// The cells of one row: an x cell made beforehand, and a run of samples through a cell writer,
// into a TextBlock that is flushed as it fills.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "table/TextBlock.h"

namespace quenlix {

// The text of an x cell, made beforehand.
inline char* copyCell(char* p, std::string_view cell) {
    std::memcpy(p, cell.data(), cell.size());
    return p + cell.size();
}

// makeRoom() for a row loop, with the block's end kept in a local: every character stored through
// the cursor could otherwise alias the block's members, which would then be reloaded after each
// cell. refresh() after anything else that may have flushed (or grown) the block.
class BlockRoom {
  public:
    explicit BlockRoom(TextBlock& block) : block_(block), full_(block.fullAt()) {}

    char* operator()(char* p) {
        if (p < full_) {
            return p;
        }
        p = block_.flush(p);
        refresh();
        return p;
    }
    void refresh() { full_ = block_.fullAt(); }

  private:
    TextBlock& block_;
    char* full_;
};

// Cell writers that declare how many bytes one cell stores at most (its TAB and text, and any
// bytes stored past the text's end) go four cells at a time between checks of the block's room.
template <typename WriteTabbedCell>
concept GroupedCells = requires {
    WriteTabbedCell::kMaxStoredBytes;
};

// The cells of one row from a run of samples. A function of its own, so that the few values of
// this innermost loop stay in registers rather than competing with the rest of the row loop.
template <typename Sample, typename WriteTabbedCell>
[[gnu::noinline]] char* writeTabbedRun(char* p, const Sample* run, std::size_t count,
                                       WriteTabbedCell writeTabbedCell, TextBlock& block) {
    char* full = block.fullAt();
    const Sample* const end = run + count;
    if constexpr (GroupedCells<WriteTabbedCell>) {
        // A group starts only where the block's slack past its full mark holds all of it.
        constexpr std::size_t kGroupBytes = 4 * WriteTabbedCell::kMaxStoredBytes;
        constexpr std::size_t kEarly =
            kGroupBytes > TextBlock::kSlack ? kGroupBytes - TextBlock::kSlack : 0;
        for (; end - run >= 4; run += 4) {
            if (p >= full - kEarly) [[unlikely]] {
                p = block.flush(p);
                full = block.fullAt();
            }
            if constexpr (requires { writeTabbedCell.writeFour(p, run); }) {
                p = writeTabbedCell.writeFour(p, run);
            } else {
                p = writeTabbedCell(p, run[0]);
                p = writeTabbedCell(p, run[1]);
                p = writeTabbedCell(p, run[2]);
                p = writeTabbedCell(p, run[3]);
            }
        }
        if (p >= full) {
            p = block.flush(p);
            full = block.fullAt();
        }
    }
    for (; run != end; ++run) {
        p = writeTabbedCell(p, *run);
        if (p >= full) [[unlikely]] {
            p = block.flush(p);
            full = block.fullAt();
        }
    }
    return p;
}

}  // namespace quenlix
