#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorePrinting.h"
#include "RecordingSurface.h"
#include "SpeFixture.h"
#include "TableLines.h"
#include "batch/Batch.h"
#include "batch/Lookahead.h"
#include "platform/FileSystem.h"

using namespace quenlix;

namespace {

TEST(Lookahead, HandsOverEveryItemInOrderNeverFurtherAheadThanItsWindow) {
    for (const std::size_t window : {std::size_t{1}, std::size_t{3}}) {
        // Items taken so far, the one being taken included.
        std::atomic<std::size_t> taken = 0;
        std::atomic<bool> withinWindow = true;
        std::atomic<int> prepared = 0;
        {
            Lookahead<std::string> ahead(200, window, [&](std::size_t i) {
                withinWindow = withinWindow && i < taken + window;
                ++prepared;
                return "item " + std::to_string(i);
            });
            for (std::size_t i = 0; i < 200; ++i) {
                // Counted before the take: the helper may go on as soon as it is taken.
                taken = i + 1;
                ASSERT_EQ(ahead.take(i), "item " + std::to_string(i));
            }
        }
        EXPECT_TRUE(withinWindow) << "window " << window;
        EXPECT_EQ(prepared, 200) << "window " << window;
    }
}

TEST(Lookahead, AFailedItemThrowsInItsTurnAndTheOthersStillCome) {
    Lookahead<int> ahead(5, 2, [](std::size_t i) {
        if (i == 2) {
            throw std::runtime_error("item 2");
        }
        return static_cast<int>(i) * 10;
    });
    EXPECT_EQ(ahead.take(0), 0);
    EXPECT_EQ(ahead.take(1), 10);
    EXPECT_THROW(ahead.take(2), std::runtime_error);
    EXPECT_EQ(ahead.take(3), 30);
    EXPECT_EQ(ahead.take(4), 40);
}

// A batch that ends early (its caller stops taking) ends its helper too.
TEST(Lookahead, EndsWithoutTakingEverything) {
    std::atomic<int> prepared = 0;
    {
        Lookahead<int> ahead(1000, 4, [&](std::size_t i) {
            ++prepared;
            return static_cast<int>(i);
        });
        EXPECT_EQ(ahead.take(0), 0);
    }
    EXPECT_LE(prepared, 5);
}

// ---------------------------------------------------------------------------------------------
// The look ahead within a batch: an entry's table is made from what its input holds during the
// entry's turn, whatever happened to the file after it was read ahead.

namespace fs = std::filesystem;
using namespace quenlix::testing;

// A one-frame file of 1000 pixels, every sample `value`: the same size whatever the value.
SpeFixture flatFile(std::uint16_t value) {
    SpeFixture f;
    f.calibration({500.0, 0.1})
        .xdim(1000)
        .frames(1)
        .datatype(3)
        .samplesU16(std::vector<std::uint16_t>(1000, value));
    return f;
}

std::string asText(const SpeFixture& f) {
    return {f.bytes().begin(), f.bytes().end()};
}

// Overwrites `size` bytes of the file from `offset` in place, as a write into an open file does.
void overwrite(const fs::path& path, const std::string& bytes, std::size_t offset,
               std::size_t size) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data() + offset, static_cast<std::streamsize>(size));
    ASSERT_TRUE(file.good()) << path;
}

// The table a batch without look ahead makes of these bytes, in a folder of its own.
std::string tableOf(const SpeFixture& f) {
    TempFolder dir;
    f.writeTo(dir / "b.spe");
    RecordingSurface host;
    BatchRequest request;
    request.entries = {dir / "b.spe"};
    request.unit = XUnit::Wavelength;
    request.lookahead = false;
    const auto outcomes = runBatchOnSurface(request, host);
    EXPECT_TRUE(outcomes.at(0).converted());
    return readFile(dir / "b.txt");
}

// The first line in which a table differs from the one expected, for a short message.
std::string firstDifference(const std::string& table, const std::string& expected) {
    const std::vector<std::string> got = linesOf(table);
    const std::vector<std::string> wanted = linesOf(expected);
    const auto [a, b] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
    return "line " + std::to_string(a - got.begin() + 1) + ": \"" +
           (a != got.end() ? *a : "(none)") + "\" instead of \"" +
           (b != wanted.end() ? *b : "(none)") + "\"";
}

// Runs `change` on the input at the moments the batch reaches it the first time, which is the
// look ahead's read of it, and counts the times it is opened.
class InputRace {
  public:
    struct Change {
        std::function<void()> beforeFirstOpen = [] {};
        std::function<void()> afterFirstRead = [] {};
    };

    InputRace(std::string path, Change change)
        : path_(std::move(path)), change_(std::move(change)) {
        platform::watchInputs([this](platform::InputMoment moment, const std::string& path) {
            if (path != path_) {
                return;
            }
            if (moment == platform::InputMoment::BeforeOpen && opens_++ == 0) {
                change_.beforeFirstOpen();
            } else if (moment == platform::InputMoment::AfterRead && reads_++ == 0) {
                change_.afterFirstRead();
            }
        });
    }
    ~InputRace() { platform::watchInputs({}); }

    InputRace(const InputRace&) = delete;
    InputRace& operator=(const InputRace&) = delete;

    int opens() const { return opens_; }
    int reads() const { return reads_; }

  private:
    std::string path_;
    Change change_;
    std::atomic<int> opens_ = 0;
    std::atomic<int> reads_ = 0;
};

TEST(BatchLookahead, AnInputChangedAfterItWasReadAheadIsConvertedAsItIsInItsTurn) {
    const SpeFixture before = flatFile(100);
    const SpeFixture after = flatFile(900);
    const std::string newBytes = asText(after);
    const std::string tableBefore = tableOf(before);
    const std::string tableAfter = tableOf(after);
    ASSERT_NE(tableBefore, tableAfter);

    TempFolder dir;
    const fs::path input = dir / "b.spe";
    // The time the file had, set again after a change (as `cp -p` or `touch -r` do); its
    // status-change time moves on all the same.
    fs::file_time_type time;
    const auto keepTime = [&] { time = fs::last_write_time(input); };
    const auto setTimeBack = [&] { fs::last_write_time(input, time); };
    // Where a write of the new bytes is cut in two, the read ahead falling between the parts.
    const std::size_t cut = 5000;
    const struct {
        const char* name;
        InputRace::Change change;
        std::string table;
        int opens;  // the read ahead, the read in the entry's turn, and any conversion in turn
    } cases[] = {
        {"unchanged", {}, tableBefore, 2},
        {"rewritten whole at the same size, its time set back",
         {[] {},
          [&] {
              keepTime();
              writeFile(input, newBytes);
              setTimeBack();
          }},
         tableAfter,
         3},
        {"read ahead half-way through a write that ends before the entry's turn",
         {[&] { overwrite(input, newBytes, 0, cut); },
          [&] {
              // The time of the first part: a write sets it as it starts.
              keepTime();
              overwrite(input, newBytes, cut, newBytes.size() - cut);
              setTimeBack();
          }},
         tableAfter,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        flatFile(1).writeTo(dir / "a.spe");
        before.writeTo(input);
        RecordingSurface host;
        std::vector<EntryOutcome> outcomes;
        {
            const InputRace race(input.string(), c.change);
            BatchRequest request;
            request.entries = {dir / "a.spe", input.string()};
            request.unit = XUnit::Wavelength;
            request.lookahead = true;
            outcomes = runBatchOnSurface(request, host);
            EXPECT_EQ(race.opens(), c.opens);
            EXPECT_GE(race.reads(), 1) << "the input was not read ahead";
        }
        ASSERT_EQ(outcomes.size(), 2u);
        EXPECT_TRUE(outcomes[1].converted());
        const std::string table = readFile(dir / "b.txt");
        EXPECT_TRUE(table == c.table) << firstDifference(table, c.table);
    }
}

// Another program deletes or renames an input while the look ahead holds it open, reading it
// (on Windows the look ahead opens its inputs sharing their deletion: without that, the delete
// or rename would fail there). In its turn the entry finds its input missing, as it would
// without the look ahead, and the table of an earlier conversion stays.
TEST(BatchLookahead, AnInputDeletedOrRenamedWhileReadAheadIsMissingInItsTurn) {
    const struct {
        const char* name;
        std::function<void(const fs::path& input)> change;
        std::vector<std::string> left;
    } cases[] = {
        {"deleted",
         [](const fs::path& input) { fs::remove(input); },
         {"a.spe", "a.txt", "b.txt", "c.spe", "c.txt"}},
        {"renamed",
         [](const fs::path& input) { fs::rename(input, input.parent_path() / "moved.spe"); },
         {"a.spe", "a.txt", "b.txt", "c.spe", "c.txt", "moved.spe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path input = dir / "b.spe";
        flatFile(1).writeTo(dir / "a.spe");
        flatFile(2).writeTo(input);
        flatFile(3).writeTo(dir / "c.spe");
        writeFile(dir / "b.txt", "an older table\r\n");
        RecordingSurface host;
        std::vector<EntryOutcome> outcomes;
        {
            const InputRace race(input.string(), {[] {}, [&] { c.change(input); }});
            BatchRequest request;
            request.entries = {dir / "a.spe", input.string(), dir / "c.spe"};
            request.unit = XUnit::Wavelength;
            request.lookahead = true;
            outcomes = runBatchOnSurface(request, host);
            EXPECT_GE(race.reads(), 1) << "the input was not read ahead";
        }
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_TRUE(outcomes[0].converted());
        EXPECT_EQ(outcomes[1].failure, Failure::InputNotFound);
        EXPECT_TRUE(outcomes[2].converted());
        EXPECT_EQ(readFile(dir / "b.txt"), "an older table\r\n");
        EXPECT_EQ(dir.list(), c.left);
    }
}

}  // namespace
