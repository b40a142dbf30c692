#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "table/CellFormat.h"
#include "table/OutputSink.h"

namespace quenlix {

// A table's text collects in a block. Writers take the cursor, write a cell of at most
// kMaxCellText characters behind it and hand it back through makeRoom(): one comparison per cell
// instead of a string checking its capacity per character.
//
// A block with a sink hands its text to the sink whenever it is full and starts again; a block
// without one grows instead and keeps all of its text, for a piece of a table made apart from
// its neighbours (see PieceWriter.h).
// The storage of a thread's last block of the usual size, kept for its next (see Workspace.h): a
// batch of small files would otherwise allocate and free 256 KiB for every table, and touch fresh
// pages each time.
using SpareBlockStorage = std::unique_ptr<char[]>;

class TextBlock {
  public:
    static constexpr std::size_t kFlushSize = std::size_t{1} << 18;

    // A cell, its TAB and a line end: what a block holds beyond its size.
    static constexpr std::size_t kSlack = kMaxCellText + 8;

    // Takes its storage from `spare` where that holds some, and leaves its own there at the end.
    explicit TextBlock(OutputSink& sink, SpareBlockStorage* spare = nullptr)
        : TextBlock(&sink, kFlushSize, spare) {}
    explicit TextBlock(std::size_t initialSize = kFlushSize)
        : TextBlock(static_cast<OutputSink*>(nullptr), initialSize, nullptr) {}

    // A growing block in storage of the caller's, of size + kSlack bytes, that must outlive it
    // (until it grows: it then moves to storage of its own).
    static TextBlock over(char* storage, std::size_t size) { return TextBlock(storage, size); }

    ~TextBlock() {
        if (spare_ != nullptr && owned_ && size_ == kFlushSize && !*spare_) {
            *spare_ = std::move(owned_);
        }
    }
    TextBlock(TextBlock&&) noexcept = default;
    TextBlock& operator=(TextBlock&&) noexcept = default;

    char* cursor() const { return cursor_; }
    void setCursor(char* cursor) { cursor_ = cursor; }

    // Where the block counts as full. Past it there is room for one more cell, a TAB and a line
    // end, so a writer checks once after each cell. Moves when a block without a sink grows.
    char* fullAt() const { return start_ + size_; }
    char* makeRoom(char* cursor) { return cursor < fullAt() ? cursor : flush(cursor); }

    // With a sink: hands the text up to `cursor` to it and returns the start of the emptied
    // block. Without: makes the block twice as large and returns where the text now ends.
    char* flush(char* cursor) {
        const std::size_t used = static_cast<std::size_t>(cursor - start_);
        if (sink_ == nullptr) {
            return grow(used);
        }
        sink_->write(start_, used);
        return start_;
    }

    void append(std::string_view text) {
        while (!text.empty()) {
            const std::size_t room = static_cast<std::size_t>(fullAt() - cursor_);
            const std::size_t part = std::min(room, text.size());
            cursor_ = std::copy_n(text.data(), part, cursor_);
            text.remove_prefix(part);
            cursor_ = makeRoom(cursor_);
        }
    }

    void finish() { cursor_ = flush(cursor_); }

    // Where the block hands its text, or null for a block that grows.
    OutputSink* sink() const { return sink_; }

    // The text of a block without a sink, and a fresh start that keeps the block's size.
    std::string_view text() const { return {start_, static_cast<std::size_t>(cursor_ - start_)}; }
    void clear() { cursor_ = start_; }

  private:
    TextBlock(OutputSink* sink, std::size_t size, SpareBlockStorage* spare)
        : sink_(sink),
          spare_(spare),
          size_(size),
          owned_(storageOf(size, spare)),
          start_(owned_.get()),
          cursor_(start_) {}
    TextBlock(char* storage, std::size_t size)
        : sink_(nullptr), size_(size), start_(storage), cursor_(start_) {}

    static std::unique_ptr<char[]> storageOf(std::size_t size, SpareBlockStorage* spare) {
        if (size == kFlushSize && spare != nullptr && *spare) {
            return std::move(*spare);
        }
        return std::unique_ptr<char[]>(new char[size + kSlack]);
    }

    char* grow(std::size_t used) {
        const std::size_t size = 2 * size_;
        std::unique_ptr<char[]> larger(new char[size + kSlack]);
        std::memcpy(larger.get(), start_, used);
        owned_ = std::move(larger);
        start_ = owned_.get();
        size_ = size;
        return start_ + used;
    }

    OutputSink* sink_;
    SpareBlockStorage* spare_ = nullptr;  // where the storage is left at the end, if anywhere
    std::size_t size_;
    std::unique_ptr<char[]> owned_;  // null while in the caller's storage
    char* start_;
    char* cursor_;
};

}  // namespace quenlix
