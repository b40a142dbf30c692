#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SpeFixture.h"
#include "outcome/Messages.h"
#include "platform/ByteSource.h"
#include "platform/FolderEvents.h"
#include "platform/WorkProgress.h"
#include "spe/SpeCompleteness.h"
#include "spe/SpeHeader.h"
#include "watch/FolderWatch.h"
#include "watch/WatchSchedule.h"

using namespace quenlix;
using namespace quenlix::testing;

namespace {

// --- When a file that is being written is complete ------------------------------------------

struct CompletenessRow {
    const char* name;
    SpeFixture file;
    bool complete;
};

void PrintTo(const CompletenessRow& row, std::ostream* out) {
    *out << row.name;
}

std::string rowName(const ::testing::TestParamInfo<CompletenessRow>& info) {
    return info.param.name;
}

// The probe's header announces one frame of 2 u16 samples: 4104 bytes in all.
std::vector<CompletenessRow> completenessRows() {
    const std::size_t twoRegionSize = twoRegionFile().bytes().size();
    const std::size_t twoRegionFooterAt = kSpeHeaderSize + 36;
    return {
        {"whole_file", probeFixture(), true},
        {"longer_than_announced", probeFixture().samplesU16({1}), true},
        {"header_cut", probeFixture().truncate(kSpeHeaderSize - 1), false},
        {"header_without_samples", probeFixture().truncate(kSpeHeaderSize), false},
        {"last_sample_cut", probeFixture().truncate(kSpeHeaderSize + 3), false},
        {"rows_and_frames_announced", probeFixture().ydim(2).frames(3), false},
        {"rows_and_frames_all_there",
         probeFixture().ydim(2).frames(3).samplesU16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), true},
        {"no_samples_announced", probeFixture().xdim(0).truncate(kSpeHeaderSize), true},
        // Not an SPE file: no more bytes make it one; its conversion says what is wrong.
        {"no_identifier", probeFixture().identifier(0).truncate(kSpeHeaderSize), true},
        {"footer_file_whole", twoRegionFile(), true},
        {"footer_text_cut", twoRegionFile().truncate(twoRegionSize - 1), false},
        {"footer_not_yet_written", twoRegionFile().truncate(twoRegionFooterAt), false},
        {"footer_offset_not_yet_set", twoRegionFile().footerOffset(0), false},
        // The footer announces two frames of 18 bytes (36) before it; here it starts after 18.
        {"footer_after_too_few_samples",
         newerHeader()
             .samplesU16({10, 20, 30, 1200, 2, 3, 4, 99, 99})
             .footer(twoRegionFooter().text()),
         false},
    };
}

class SpeCompleteness : public ::testing::TestWithParam<CompletenessRow> {};

TEST_P(SpeCompleteness, SizeAgainstHeaderAndFooter) {
    const CompletenessRow& row = GetParam();
    const MemorySource bytes(row.file.bytes());
    EXPECT_EQ(speFileComplete(bytes), row.complete);
}

INSTANTIATE_TEST_SUITE_P(Watch, SpeCompleteness, ::testing::ValuesIn(completenessRows()), rowName);

// --- Which names are watched, which tables are out of date ------------------------------------

TEST(WatchNames, OnlyVisibleSpeNames) {
    const struct {
        const char* name;
        bool watched;
    } rows[] = {{"a.spe", true},      {"a.SPE", true},
                {"a.sPe", true},      {"probe 1.Spe", true},
                {"a.txt", false},     {"a_roi2.txt", false},
                {"a.spe.txt", false}, {".0123456789abcdef.part", false},  // our own temporary table
                {".a.spe", false},  // a writer's file before its rename
                {".spe", false},      {"spe", false},
                {"a.spex", false}};
    for (const auto& row : rows) {
        EXPECT_EQ(watchedName(row.name), row.watched) << row.name;
    }
}

TEST(WatchNames, TableOutOfDateWhenMissingOrOlder) {
    const auto input = std::filesystem::file_time_type::clock::now();
    const auto second = std::chrono::seconds(1);
    EXPECT_TRUE(tableOutOfDate(input, std::nullopt));
    EXPECT_TRUE(tableOutOfDate(input, input - second));
    EXPECT_FALSE(tableOutOfDate(input, input));
    EXPECT_FALSE(tableOutOfDate(input, input + second));
}

// --- The watch's decisions, scenario by scenario -----------------------------------------------

// One thing that happens to the watch: a file written and how it looks then, a file gone, or
// time passing; `at` in seconds from the start.
struct Happening {
    enum class Kind { Written, Gone, Time } kind;
    std::string name;
    FileLook::State state = FileLook::State::Missing;
    int version = 0;  // the write: same version, same stamp
    int at = 0;
};

Happening complete(const std::string& name, int version, int at = 0) {
    return {Happening::Kind::Written, name, FileLook::State::Complete, version, at};
}
Happening shortOnes(const std::string& name, int version, int at = 0) {
    return {Happening::Kind::Written, name, FileLook::State::Short, version, at};
}
Happening vanished(const std::string& name, int at = 0) {
    return {Happening::Kind::Written, name, FileLook::State::Missing, 0, at};
}
Happening gone(const std::string& name, int at = 0) {
    return {Happening::Kind::Gone, name, FileLook::State::Missing, 0, at};
}
Happening time(int at) {
    return {Happening::Kind::Time, "", FileLook::State::Missing, 0, at};
}

struct ScheduleRow {
    const char* name;
    std::vector<Happening> happenings;
    // "<index of the happening>: convert|incomplete <name>", in order.
    std::vector<std::string> steps;
};

void PrintTo(const ScheduleRow& row, std::ostream* out) {
    *out << row.name;
}

std::string scheduleName(const ::testing::TestParamInfo<ScheduleRow>& info) {
    return info.param.name;
}

std::vector<ScheduleRow> scheduleRows() {
    return {
        {"pieces_with_pauses_convert_once_when_complete",
         {shortOnes("a.spe", 1, 0), shortOnes("a.spe", 2, 5), shortOnes("a.spe", 3, 10),
          complete("a.spe", 4, 15), complete("a.spe", 4, 15), time(100)},
         {"3: convert a.spe"}},
        {"close_without_write_converts_nothing",
         {complete("a.spe", 1), complete("a.spe", 1, 40), time(100)},
         {"0: convert a.spe"}},
        {"written_again_converts_again",
         {complete("a.spe", 1), shortOnes("a.spe", 2, 10), complete("a.spe", 3, 12),
          complete("a.spe", 4, 20)},
         {"0: convert a.spe", "2: convert a.spe", "3: convert a.spe"}},
        {"removed_while_short_is_forgotten",
         {shortOnes("a.spe", 1), gone("a.spe", 1), time(100)},
         {}},
        {"vanished_before_the_look_is_forgotten",
         {shortOnes("a.spe", 1), vanished("a.spe", 2), time(100)},
         {}},
        {"same_bytes_again_after_removal_convert_again",
         {complete("a.spe", 1), gone("a.spe", 1), complete("a.spe", 1, 2)},
         {"0: convert a.spe", "2: convert a.spe"}},
        {"staying_short_is_reported_once_then_converted",
         {shortOnes("a.spe", 1, 0), time(29), time(30), time(100), shortOnes("a.spe", 2, 101),
          time(200), complete("a.spe", 3, 201)},
         {"2: incomplete a.spe", "6: convert a.spe"}},
        {"timeout_counts_from_the_last_write",
         {shortOnes("a.spe", 1, 0), shortOnes("a.spe", 2, 20), time(30), time(49), time(50)},
         {"4: incomplete a.spe"}},
        {"short_after_a_conversion_is_reported_anew",
         {shortOnes("a.spe", 1, 0), time(30), complete("a.spe", 2, 31), shortOnes("a.spe", 3, 40),
          time(70)},
         {"1: incomplete a.spe", "2: convert a.spe", "4: incomplete a.spe"}},
        {"files_are_decided_apart",
         {shortOnes("a.spe", 1, 0), complete("b.spe", 1, 1), time(30), complete("a.spe", 2, 31),
          complete("b.spe", 1, 32)},
         {"1: convert b.spe", "2: incomplete a.spe", "3: convert a.spe"}},
    };
}

class WatchDecisions : public ::testing::TestWithParam<ScheduleRow> {};

TEST_P(WatchDecisions, Scenario) {
    const ScheduleRow& row = GetParam();
    const WatchClock::time_point start{};
    WatchSchedule schedule(std::chrono::seconds(30));
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < row.happenings.size(); ++i) {
        const Happening& h = row.happenings[i];
        const WatchClock::time_point now = start + std::chrono::seconds(h.at);
        switch (h.kind) {
            case Happening::Kind::Written: {
                FileLook look;
                look.state = h.state;
                look.stamp.file = 7;
                look.stamp.size = 4000 + static_cast<std::uint64_t>(h.version);
                look.stamp.written = h.version;
                look.stamp.changed = h.version;
                schedule.written(h.name, look, now);
                break;
            }
            case Happening::Kind::Gone:
                schedule.gone(h.name);
                break;
            case Happening::Kind::Time:
                schedule.timePassed(now);
                break;
        }
        for (const WatchStep& step : schedule.takeSteps()) {
            const char* kind = step.kind == WatchStepKind::Convert ? "convert" : "incomplete";
            steps.push_back(std::to_string(i) + ": " + kind + " " + step.name);
        }
    }
    EXPECT_EQ(steps, row.steps);
}

INSTANTIATE_TEST_SUITE_P(Watch, WatchDecisions, ::testing::ValuesIn(scheduleRows()), scheduleName);

// The loop waits until the next report is due, and not at all where none is.
TEST(WatchDeadline, NextReportOfTheShortFiles) {
    const WatchClock::time_point start{};
    const auto at = [&](int seconds) { return start + std::chrono::seconds(seconds); };
    WatchSchedule schedule(std::chrono::seconds(30));
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);
    FileLook shortLook;
    shortLook.state = FileLook::State::Short;
    schedule.written("a.spe", shortLook, at(10));
    schedule.written("b.spe", shortLook, at(5));
    EXPECT_EQ(schedule.nextDeadline(), at(35));
    schedule.timePassed(at(35));
    EXPECT_EQ(schedule.nextDeadline(), at(40));
    schedule.timePassed(at(40));
    EXPECT_EQ(schedule.nextDeadline(), std::nullopt);  // both reported
}

// --- Stopping a watch ---------------------------------------------------------------------------

// A stop reaches work that waits for something other than its safe points through its StopWake:
// at the request, or at once where the request came first; never once the StopWake is gone.
TEST(StopWake, WakesAtTheRequestOrAtOnceWhereItCameFirst) {
    const struct {
        const char* name;
        bool requestedFirst;
        int wakesWhileItLives;
    } rows[] = {{"requested while it lives", false, 1}, {"requested before", true, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StopRequest stop;
        if (row.requestedFirst) {
            stop.request();
        }
        int wakes = 0;
        {
            const StopWake wake(&stop, [&wakes] { ++wakes; });
            if (!row.requestedFirst) {
                EXPECT_EQ(wakes, 0);
                stop.request();
            }
            EXPECT_EQ(wakes, row.wakesWhileItLives);
        }
        stop.request();
        EXPECT_EQ(wakes, row.wakesWhileItLives) << "not woken once the StopWake is gone";
    }
    const StopWake withoutRequest(nullptr, [] { ADD_FAILURE() << "woken without a request"; });
}

// Runs `work` on a thread of its own and returns its result once it ended. Work that has not
// ended after a generous while fails the test and ends the process: a thread that waits without
// end cannot be taken back.
template <typename Work>
auto endsInTime(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the watch's wait did not end\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    return result.get();
}

// wake() from another thread ends a wait without end, whether it comes before or during it.
TEST(FolderEvents, AWakeFromAnotherThreadEndsAWaitWithoutEnd) {
    TempFolder dir;
    platform::FolderEvents events(dir.path().string());
    auto waiting = std::async(std::launch::async, [&events] { return events.next(std::nullopt); });
    events.wake();
    const std::vector<platform::FolderEvent> told =
        endsInTime([&waiting] { return waiting.get(); });
    EXPECT_TRUE(told.empty());
}

// What a watch tells, one line each; `onEvent` sees each line as it is told, on the watch's
// thread.
class WatchRecording : public WatchObserver {
  public:
    std::function<void(const std::string&)> onEvent;
    std::vector<std::string> events;

    void watching() override { tell("watching"); }
    void batchStarted(std::size_t) override {}
    void entryStarted(std::size_t, std::size_t) override { tell("started"); }
    void entryFailed(std::size_t, const std::string& entry, Failure failure) override {
        tell("failed " + entry + ": " + failureText(failure));
    }
    void entryConverted(std::size_t, const std::string& entry, std::optional<EntryNote>) override {
        tell("converted " + entry);
    }
    void batchFinished(const std::vector<EntryOutcome>& outcomes) override {
        std::string line = "finished";
        for (const EntryOutcome& outcome : outcomes) {
            line += outcome.undone ? " ~" : outcome.converted() ? " +" : " -";
        }
        tell(line);
    }
    void entryIncomplete(const std::string& entry) override { tell("incomplete " + entry); }

  private:
    void tell(const std::string& line) {
        events.push_back(line);
        if (onEvent) {
            onEvent(line);
        }
    }
};

// A stop requested from another thread while the watch waits for the folder ends the watch:
// watchFolder returns nothing (no reason: it was not the folder), the file it converted before
// keeps its table.
TEST(FolderWatch, AStopFromAnotherThreadEndsTheWatch) {
    TempFolder dir;
    probeFixture().laser(488.0).writeTo(dir / "a.spe");
    StopRequest stop;
    WatchRequest request;
    request.folder = dir.path().string();
    request.unit = XUnit::Wavelength;
    request.stop = &stop;
    WatchRecording observer;
    std::promise<void> converted;
    observer.onEvent = [&converted](const std::string& line) {
        if (line.rfind("finished", 0) == 0) {
            converted.set_value();
        }
    };
    auto watch = std::async(std::launch::async,
                            [&request, &observer] { return watchFolder(request, observer); });
    converted.get_future().wait();
    stop.request();
    const std::optional<std::string> reason = endsInTime([&watch] { return watch.get(); });
    EXPECT_EQ(reason, std::nullopt);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"watching", "started", "converted " + (dir / "a.spe"),
                                        "finished +"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.spe", "a.txt"}));
}

// A stop that comes while a file is converted ends its conversion at the next safe point, as in
// a batch: no table of it (an older one stays as it was), the file left undone, and the watch
// ends.
TEST(FolderWatch, AStopDuringAConversionLeavesNoTableAndEndsTheWatch) {
    TempFolder dir;
    writeFile(dir / "a.txt", "older");
    std::filesystem::last_write_time(
        dir.path() / "a.txt",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    probeFixture().laser(488.0).writeTo(dir / "a.spe");
    StopRequest stop;
    WatchRequest request;
    request.folder = dir.path().string();
    request.stop = &stop;
    WatchRecording observer;
    observer.onEvent = [&stop](const std::string& line) {
        if (line == "started") {
            stop.request();
        }
    };
    const std::optional<std::string> reason =
        endsInTime([&request, &observer] { return watchFolder(request, observer); });
    EXPECT_EQ(reason, std::nullopt);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"watching", "started", "finished ~"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.spe", "a.txt"}))
        << "no temporary table left behind";
    EXPECT_EQ(readFile(dir / "a.txt"), "older");
}

#ifndef _WIN32
// --- What the system tells of a real folder ----------------------------------------------------

std::string changeName(platform::FolderChange change) {
    switch (change) {
        case platform::FolderChange::Written:
            return "written";
        case platform::FolderChange::Gone:
            return "gone";
        case platform::FolderChange::Lost:
            return "lost";
        case platform::FolderChange::FolderGone:
            return "folder gone";
    }
    return "?";
}

// The events of `events` until `count` have come, or until a generous deadline passes.
std::vector<std::string> collect(platform::FolderEvents& events, std::size_t count) {
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (const platform::FolderEvent& event : events.next(std::chrono::milliseconds(200))) {
            // The system merges a change into an identical one still queued: two closes of a
            // file read at once are one.
            const std::string text = changeName(event.change) + " " + event.name;
            if (seen.empty() || seen.back() != text) {
                seen.push_back(text);
            }
        }
    }
    return seen;
}

TEST(FolderEvents, ClosesRenamesAndRemovals) {
    TempFolder dir;
    platform::FolderEvents events(dir.path().string());
    {
        std::ofstream out(dir / "a.spe", std::ios::binary);
        out << "header";
        out.flush();  // a write without a close is not told
    }
    {
        std::ofstream out(dir / "a.spe", std::ios::binary | std::ios::app);
        out << "samples";
    }
    std::filesystem::create_directory(dir.path() / "sub.spe");
    std::filesystem::rename(dir.path() / "a.spe", dir.path() / "b.spe");
    std::filesystem::remove(dir.path() / "b.spe");
    EXPECT_EQ(collect(events, 4), (std::vector<std::string>{"written a.spe", "gone a.spe",
                                                            "written b.spe", "gone b.spe"}));
}

TEST(FolderEvents, FolderRemovedEndsTheWatch) {
    TempFolder dir;
    const std::filesystem::path folder = dir.path() / "watched";
    std::filesystem::create_directory(folder);
    platform::FolderEvents events(folder.string());
    std::filesystem::remove(folder);
    const std::vector<std::string> seen = collect(events, 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "folder gone ");
}
#endif

}  // namespace
