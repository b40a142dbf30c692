#include "join/JoinedLines.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "table/TableHeading.h"
#include "table/TextBlock.h"

namespace quenlix {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The longest first cell of a line that is taken: an x cell, "cm" or the frames' label.
constexpr std::size_t kLongestFirstCell = 256;
// The longest line 2: the x label, the scale and the exposure.
constexpr std::size_t kLongestUnitsLine = 4096;

// One part's table read line by line through a buffer of its own, by position from the scratch.
class TableText {
  public:
    // Each read of the scratch (a buffer's worth) is a safe point of `stop`.
    TableText(const ByteSource& scratch, ScratchRange range, std::size_t bufferBytes,
              const StopRequest* stop)
        : scratch_(scratch),
          stop_(stop),
          next_(range.begin),
          end_(range.end),
          buffer_(bufferBytes) {}

    // The scratch gave fewer bytes than it holds, or the text is not a table's.
    bool failed() const { return failed_; }
    bool atEnd() { return available(1) == 0; }

    // The current line's first cell (up to its TAB or CR LF), where at most `most` bytes long;
    // valid until the next call.
    std::optional<std::string_view> peekCell(std::size_t most) {
        const std::size_t held = available(most + 1);
        const char* start = buffer_.data() + first_;
        const std::size_t length =
            static_cast<std::size_t>(std::find_if(start, start + std::min(held, most + 1),
                                                  [](char c) { return c == '\t' || c == '\r'; }) -
                                     start);
        if (length > most || length == held) {
            failed_ = true;
            return std::nullopt;
        }
        return std::string_view(start, length);
    }

    void skip(std::size_t bytes) { take(bytes); }

    // Copies the rest of the current line, from the TAB after its first cell to its line end,
    // with `prefix` after each TAB, and moves past the line end. Returns the line's TABs.
    std::uint64_t copyRest(TextBlock& out, std::string_view prefix) {
        std::uint64_t tabs = 0;
        while (true) {
            const std::size_t held = available(1);
            if (held == 0) {
                failed_ = true;  // a table's every line ends in CR LF
                return tabs;
            }
            const char* start = buffer_.data() + first_;
            const char* lineEnd = std::find(start, start + held, '\r');
            tabs += copyCells(std::string_view(start, static_cast<std::size_t>(lineEnd - start)),
                              out, prefix);
            take(static_cast<std::size_t>(lineEnd - start));
            if (lineEnd != start + held) {
                skipLineEnd();
                return tabs;
            }
        }
    }

    // The current line, where at most `most` bytes long, and moves past it.
    std::optional<std::string> takeLine(std::size_t most) {
        const std::size_t held = available(most + kLineEnd.size());
        const std::string_view text(buffer_.data() + first_, held);
        const std::size_t length = text.find(kLineEnd);
        if (length == std::string_view::npos || length > most) {
            failed_ = true;
            return std::nullopt;
        }
        std::string line(text.substr(0, length));
        take(length + kLineEnd.size());
        return line;
    }

    void skipLine() {
        while (!failed_) {
            const std::size_t held = available(1);
            if (held == 0) {
                failed_ = true;
                return;
            }
            const char* start = buffer_.data() + first_;
            const char* lineEnd = std::find(start, start + held, '\r');
            take(static_cast<std::size_t>(lineEnd - start));
            if (lineEnd != start + held) {
                skipLineEnd();
                return;
            }
        }
    }

  private:
    // Copies `text` with `prefix` after each of its TABs; returns the TABs.
    static std::uint64_t copyCells(std::string_view text, TextBlock& out, std::string_view prefix) {
        if (prefix.empty()) {
            out.append(text);
            return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\t'));
        }
        std::uint64_t tabs = 0;
        for (std::size_t tab; (tab = text.find('\t')) != std::string_view::npos;) {
            out.append(text.substr(0, tab + 1));
            out.append(prefix);
            text.remove_prefix(tab + 1);
            ++tabs;
        }
        out.append(text);
        return tabs;
    }

    void skipLineEnd() {
        if (available(kLineEnd.size()) < kLineEnd.size() ||
            std::string_view(buffer_.data() + first_, kLineEnd.size()) != kLineEnd) {
            failed_ = true;
            return;
        }
        take(kLineEnd.size());
    }

    void take(std::size_t bytes) { first_ += bytes; }

    // The bytes held from the current one on: at least `wanted` (at most the buffer's size)
    // unless the table ends before.
    std::size_t available(std::size_t wanted) {
        wanted = std::min(wanted, buffer_.size());
        if (last_ - first_ < wanted && next_ < end_ && !failed_) {
            stopIfRequested(stop_);
            std::memmove(buffer_.data(), buffer_.data() + first_, last_ - first_);
            last_ -= first_;
            first_ = 0;
            const auto room = static_cast<std::uint64_t>(buffer_.size() - last_);
            const auto bytes = static_cast<std::size_t>(std::min(room, end_ - next_));
            const std::size_t got = scratch_.read(
                next_, {reinterpret_cast<std::uint8_t*>(buffer_.data() + last_), bytes});
            if (got != bytes) {
                failed_ = true;
            }
            last_ += got;
            next_ += got;
        }
        return last_ - first_;
    }

    const ByteSource& scratch_;
    const StopRequest* stop_;
    std::uint64_t next_;  // where the next read starts
    std::uint64_t end_;
    std::vector<char> buffer_;
    std::size_t first_ = 0;  // the current byte in the buffer
    std::size_t last_ = 0;   // the end of the bytes held
    bool failed_ = false;
};

constexpr const char* kScratchUnreadable = "Zwischendatei kann nicht gelesen werden";

class JoinedTableWriter {
  public:
    JoinedTableWriter(const ByteSource& scratch, const std::vector<JoinedPart>& parts,
                      const JoinedHeading& heading, std::size_t bufferBytes, TextBlock& out,
                      const StopRequest* stop)
        : parts_(parts), heading_(heading), out_(out), runs_(parts.size()) {
        texts_.reserve(parts.size());
        for (const JoinedPart& part : parts) {
            texts_.emplace_back(scratch, part.table, bufferBytes, stop);
        }
    }

    std::optional<std::string> write() {
        out_.append(heading_.line1);
        out_.append(kLineEnd);
        out_.append(heading_.unitsLine);
        out_.append(kLineEnd);
        if (auto mismatch = skipOwnHeadings()) {
            return mismatch;
        }
        writeRunHeadings();
        if (heading_.frameTimes) {
            writeFrameStarts();
        }
        if (auto mismatch = writeRows()) {
            return mismatch;
        }
        return anyFailed() ? std::optional<std::string>(kScratchUnreadable) : std::nullopt;
    }

  private:
    // Each part's lines 1 and 2, line 2 held to the joined table's.
    std::optional<std::string> skipOwnHeadings() {
        for (std::size_t p = 0; p < texts_.size(); ++p) {
            texts_[p].skipLine();
            const std::optional<std::string> units = texts_[p].takeLine(kLongestUnitsLine);
            if (!units) {
                return kScratchUnreadable;
            }
            if (*units != heading_.unitsLine) {
                return unitsLineMismatch(parts_[p].name, heading_.region, *units,
                                         heading_.unitsLine);
            }
        }
        return std::nullopt;
    }

    void writeRunHeadings() {
        out_.append("cm");
        for (std::size_t p = 0; p < texts_.size(); ++p) {
            if (const auto cell = texts_[p].peekCell(kLongestFirstCell)) {
                texts_[p].skip(cell->size());
                runs_[p] = texts_[p].copyRest(out_, parts_[p].name + ":");
            }
        }
        out_.append(kLineEnd);
    }

    // A part whose table has the frames' starts gives its cells, any other an empty cell per
    // run; no line where no part has them.
    void writeFrameStarts() {
        std::vector<bool> hasLine(texts_.size());
        for (std::size_t p = 0; p < texts_.size(); ++p) {
            const auto cell = texts_[p].peekCell(kLongestFirstCell);
            hasLine[p] = cell && *cell == kFrameTimesLabel;
        }
        if (std::find(hasLine.begin(), hasLine.end(), true) == hasLine.end()) {
            return;
        }
        out_.append(kFrameTimesLabel);
        for (std::size_t p = 0; p < texts_.size(); ++p) {
            if (hasLine[p]) {
                texts_[p].skip(std::strlen(kFrameTimesLabel));
                texts_[p].copyRest(out_, {});
            } else {
                for (std::uint64_t run = 0; run < runs_[p]; ++run) {
                    out_.append("\t");
                }
            }
        }
        out_.append(kLineEnd);
    }

    std::optional<std::string> writeRows() {
        for (std::size_t row = 1;; ++row) {
            if (texts_[0].atEnd()) {
                return afterLastRow(row - 1);
            }
            const auto firstCell = texts_[0].peekCell(kLongestFirstCell);
            if (!firstCell) {
                return kScratchUnreadable;
            }
            const std::string x(*firstCell);
            out_.append(x);
            for (std::size_t p = 0; p < texts_.size(); ++p) {
                if (auto mismatch = takeXCell(p, row, x)) {
                    return mismatch;
                }
                texts_[p].copyRest(out_, {});
            }
            out_.append(kLineEnd);
        }
    }

    // Moves past part p's x cell of `row` (from 1), where it is the first part's `x`.
    std::optional<std::string> takeXCell(std::size_t p, std::size_t row, const std::string& x) {
        if (p != 0 && texts_[p].atEnd()) {
            return texts_[p].failed() ? kScratchUnreadable
                                      : xRowsMismatch(parts_[p].name, heading_.region, row - 1,
                                                      heading_.firstRows);
        }
        const auto cell = texts_[p].peekCell(kLongestFirstCell);
        if (!cell) {
            return kScratchUnreadable;
        }
        if (*cell != x) {
            return xCellMismatch(parts_[p].name, heading_.region, row, *cell, x);
        }
        texts_[p].skip(cell->size());
        return std::nullopt;
    }

    // After the first part's `rows` rows every part's table must end too.
    std::optional<std::string> afterLastRow(std::size_t rows) {
        for (std::size_t p = 1; p < texts_.size(); ++p) {
            if (!texts_[p].atEnd()) {
                return xMoreRowsMismatch(parts_[p].name, heading_.region, rows);
            }
        }
        return std::nullopt;
    }

    bool anyFailed() const {
        return std::any_of(texts_.begin(), texts_.end(),
                           [](const TableText& text) { return text.failed(); });
    }

    const std::vector<JoinedPart>& parts_;
    const JoinedHeading& heading_;
    TextBlock& out_;
    std::vector<TableText> texts_;
    std::vector<std::uint64_t> runs_;  // each part's intensity columns
};

}  // namespace

std::optional<std::string> writeJoinedTable(const ByteSource& scratch,
                                            const std::vector<JoinedPart>& parts,
                                            const JoinedHeading& heading, std::size_t bufferBytes,
                                            OutputSink& out, const StopRequest* stop) {
    TextBlock block(out);
    JoinedTableWriter writer(scratch, parts, heading, bufferBytes, block, stop);
    std::optional<std::string> mismatch = writer.write();
    block.finish();
    return mismatch;
}

}  // namespace quenlix
