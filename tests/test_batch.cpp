#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "CorePrinting.h"
#include "RecordingObserver.h"
#include "RecordingSurface.h"
#include "SpeFixture.h"
#include "batch/Batch.h"
#include "outcome/Messages.h"

using namespace quenlix;
using namespace quenlix::testing;
namespace fs = std::filesystem;

namespace {

// The worked example's table for an entry named fileName.
std::string probeTable(const std::string& fileName = "probe1.SPE") {
    return fileName + " Calib from " + fileName +
           " History Cosm\r\n"
           "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
           "cm\tint1\r\n"
           "500.100\t812.000\r\n"
           "500.200\t790.000\r\n";
}

TEST(Batch, ConvertsBesideTheInputAndReportsInOrder) {
    TempFolder dir;
    probeFixture().writeTo(dir / "probe1.spe");
    RecordingSurface host;
    const auto outcomes = runPosixBatch(host, {dir / "probe1.SPE"});
    EXPECT_EQ(readFile(dir / "probe1.txt"), probeTable());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].converted());
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"status Working...", "progress 0", "repaint",
                                        "progress 100", "status Ready...",
                                        "message [Message] Convertierung beendet", "progress 0"}));
}

// The core alone: what a batch of every kind of outcome tells its observer, in order, each entry's
// outcome after its start and before the next one's; the same with and without the look ahead.
TEST(Batch, TellsTheObserverOfEveryEntryInOrder) {
    TempFolder dir;
    probeFixture().laser(532.0).writeTo(dir / "fine.spe");
    SpeFixture notSpe;
    notSpe.identifier(42);
    notSpe.writeTo(dir / "bad.spe");
    probeFixture().laser(0.0).writeTo(dir / "zero.spe");
    probeFixture().laser(532.0).writeTo(dir / "locked.spe");
    writeFile(dir / "locked.txt", "kept");
    fs::permissions(dir / "locked.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::vector<std::string> entries = {dir / "fine.spe", dir / "gone.spe", dir / "bad.spe",
                                              dir / "zero.spe", dir / "locked.spe"};
    const std::vector<std::string> expected = {
        "batch started 5",
        "entry 0 of 5",
        "converted 0 " + entries[0],
        "entry 1 of 5",
        "failed 1 " + entries[1] + ": Datei nicht gefunden",
        "entry 2 of 5",
        "failed 2 " + entries[2] + ": Falsches Dateiformat",
        "entry 3 of 5",
        "failed 3 " + entries[3] + ": Gleitkommadivision durch Null (Laserlinie 0 nm)",
        "entry 4 of 5",
        "failed 4 " + entries[4] + ": Ausgabedatei kann nicht angelegt werden",
        "batch finished + - - - -",
    };
    for (const bool lookahead : {false, true}) {
        BatchRequest request;
        request.entries = entries;
        request.unit = XUnit::RamanShift;
        request.lookahead = lookahead;
        RecordingObserver observer;
        const auto outcomes = runBatch(request, observer);
        EXPECT_EQ(observer.events, expected) << "look ahead " << lookahead;
        ASSERT_EQ(outcomes.size(), entries.size());
        EXPECT_EQ(outcomes[4].failure, Failure::OutputNotCreatable);
        EXPECT_EQ(readFile(dir / "locked.txt"), "kept");
    }
}

TEST(Batch, TellsTheObserverOfANote) {
    TempFolder dir;
    probeFixture().xDimDet(0).calibration({0, 0}).writeTo(dir / "camera.spe");
    BatchRequest request;
    request.entries = {dir / "camera.spe"};
    request.unit = XUnit::Wavelength;
    RecordingObserver observer;
    runBatch(request, observer);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"batch started 1", "entry 0 of 1",
                                        "converted 0 " + (dir / "camera.spe") +
                                            " (keine Wellenlängenkalibrierung: x in Pixeln)",
                                        "batch finished +"}));
}

TEST(Batch, EmptyListFinishesAtOnce) {
    RecordingSurface host;
    EXPECT_TRUE(runPosixBatch(host, {}).empty());
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"status Working...", "status Ready...",
                                        "message [Message] Convertierung beendet", "progress 0"}));
}

TEST(Batch, ProgressRoundsHalvesToEven) {
    struct Case {
        std::size_t index, count;
        int percent;
    };
    for (const Case c : {Case{0, 3, 33}, Case{1, 3, 67}, Case{2, 3, 100}, Case{0, 8, 12},
                         Case{2, 8, 38}, Case{4, 8, 62}, Case{0, 40, 2}, Case{2, 40, 8},
                         Case{0, 200, 0}, Case{0, 1, 100}, Case{199, 200, 100}}) {
        EXPECT_EQ(batchProgress(c.index, c.count), c.percent) << c.index << " of " << c.count;
    }

    TempFolder dir;
    RecordingSurface host;
    runPosixBatch(host, {dir / "a", dir / "b", dir / "c"});
    EXPECT_EQ(host.callsStartingWith("progress"),
              (std::vector<std::string>{"progress 0", "progress 33", "progress 67", "progress 100",
                                        "progress 0"}));
}

TEST(Batch, FindsTheInputInAnyLetterCase) {
    TempFolder dir;
    probeFixture().writeTo(dir / "probe1.SPE");
    RecordingSurface host;
    // The entry's own extension does not matter; the file with ".spe" in any case does.
    const auto outcomes = runPosixBatch(host, {dir / "probe1.SPE", dir / "probe1.dat"});
    EXPECT_TRUE(outcomes[0].converted());
    EXPECT_TRUE(outcomes[1].converted());
    EXPECT_EQ(readFile(dir / "probe1.txt"), probeTable("probe1.dat"));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"probe1.SPE", "probe1.txt"}));
}

TEST(Batch, PrefersTheExactNameThenTheEntry) {
    TempFolder dir;
    probeFixture().writeTo(dir / "p.spe");
    if (fs::exists(dir / "p.SPE")) {
        GTEST_SKIP() << "case-insensitive file system (as on Windows): p.spe, p.SPE and p.Spe "
                        "name one file, so there is no choice to make";
    }
    probeFixture().exposure(2.0f).writeTo(dir / "p.SPE");
    probeFixture().exposure(3.0f).writeTo(dir / "p.Spe");
    RecordingSurface host;
    runPosixBatch(host, {dir / "p.SPE"});
    EXPECT_NE(readFile(dir / "p.txt").find("/ 1.0s]"), std::string::npos);
    fs::remove(dir / "p.spe");
    runPosixBatch(host, {dir / "p.Spe"});
    EXPECT_NE(readFile(dir / "p.txt").find("/ 3.0s]"), std::string::npos);
}

TEST(Batch, OutputFolderAndSameBaseNameTwice) {
    TempFolder dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    fs::create_directories(dir / "out");
    probeFixture().writeTo(dir / "one/x.spe");
    probeFixture().exposure(2.0f).writeTo(dir / "two/x.spe");
    RecordingSurface host;
    const auto outcomes = runPosixBatch(host, {dir / "one/x.spe", dir / "two/x.spe"}, dir / "out");
    EXPECT_TRUE(outcomes[0].converted() && outcomes[1].converted());
    // The second table replaces the first.
    EXPECT_NE(readFile(dir / "out/x.txt").find("/ 2.0s]"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "one/x.txt"));
    EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"x.txt"});
}

TEST(Batch, MissingInputLeavesAnExistingTableUntouched) {
    TempFolder dir;
    writeFile(dir / "gone.txt", "an older table");
    probeFixture().writeTo(dir / "next.spe");
    RecordingSurface host;
    const auto outcomes = runPosixBatch(host, {dir / "gone.spe", dir / "next.spe"});
    EXPECT_EQ(readFile(dir / "gone.txt"), "an older table");
    EXPECT_FALSE(outcomes[0].converted());
    EXPECT_EQ(outcomes[0].failure, Failure::InputNotFound);
    EXPECT_TRUE(outcomes[1].converted());
    EXPECT_EQ(host.callsStartingWith("notice"),
              std::vector<std::string>{"notice 10,10 Fehler! Datei nicht gefunden!"});
    // The notice is drawn after the entry's repaint, so the next entry's repaint clears it.
    const auto notice = std::find(host.calls.begin(), host.calls.end(),
                                  "notice 10,10 Fehler! Datei nicht gefunden!");
    EXPECT_EQ(*(notice - 1), "repaint");
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"gone.txt", "next.spe", "next.txt"}));
}

TEST(Batch, InputThatIsAFolderIsNotFound) {
    TempFolder dir;
    fs::create_directories(dir / "d.spe");
    writeFile(dir / "d.txt", "kept");
    probeFixture().writeTo(dir / "next.spe");
    RecordingSurface host;
    const auto outcomes = runPosixBatch(host, {dir / "d.spe", dir / "next.spe"});
    EXPECT_EQ(outcomes[0].failure, Failure::InputNotFound);
    EXPECT_TRUE(outcomes[1].converted());
    EXPECT_EQ(readFile(dir / "d.txt"), "kept");
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"d.spe", "d.txt", "next.spe", "next.txt"}));
}

TEST(Batch, OutputFolderMissingOrTargetReadOnly) {
    TempFolder dir;
    probeFixture().writeTo(dir / "a.spe");
    writeFile(dir / "a.txt", "kept");
    fs::permissions(dir / "a.txt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    probeFixture().writeTo(dir / "b.spe");
    RecordingSurface host;
    const auto outcomes = runPosixBatch(host, {dir / "a.spe", dir / "b.spe"});
    EXPECT_EQ(outcomes[0].failure, Failure::OutputNotCreatable);
    EXPECT_TRUE(outcomes[1].converted());  // the batch goes on
    EXPECT_EQ(readFile(dir / "a.txt"), "kept");

    const auto elsewhere =
        runPosixBatch(host, {dir / "a.spe", dir / "b.spe"}, dir / "no/such/folder");
    EXPECT_EQ(elsewhere[0].failure, Failure::OutputNotCreatable);
    EXPECT_EQ(elsewhere[1].failure, Failure::OutputNotCreatable);
    EXPECT_EQ(host.callsStartingWith("notice").size(), 3u);
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"a.spe", "a.txt", "b.spe", "b.txt"}));
}

TEST(Batch, WrongFormatShowsTheBoxAndWritesNothing) {
    struct Case {
        const char* why;
        SpeFixture file;
    };
    SpeFixture notSpe;
    notSpe.identifier(42);
    SpeFixture cutInHeader = probeFixture();
    cutInHeader.truncate(4099);
    SpeFixture tiny = probeFixture();
    tiny.truncate(2999);
    SpeFixture order6 = probeFixture();
    order6.order(6);
    for (const Case& c : {Case{"identifier", notSpe}, Case{"4099 bytes", cutInHeader},
                          Case{"2999 bytes", tiny}, Case{"order 6", order6}}) {
        TempFolder dir;
        probeFixture().writeTo(dir / "good1.spe");
        c.file.writeTo(dir / "bad.spe");
        writeFile(dir / "bad.txt", "older");
        probeFixture().writeTo(dir / "good2.spe");
        RecordingSurface host;
        const auto outcomes =
            runPosixBatch(host, {dir / "good1.spe", dir / "bad.spe", dir / "good2.spe"});
        EXPECT_TRUE(outcomes[0].converted()) << c.why;
        EXPECT_EQ(outcomes[1].failure, Failure::WrongFormat) << c.why;
        EXPECT_TRUE(outcomes[2].converted()) << c.why;
        EXPECT_EQ(readFile(dir / "bad.txt"), "older") << c.why;
        EXPECT_EQ(host.messages.front(), "Falsches Dateiformat") << c.why;
        EXPECT_EQ(listFolder(dir.path()),
                  (std::vector<std::string>{"bad.spe", "bad.txt", "good1.spe", "good1.txt",
                                            "good2.spe", "good2.txt"}))
            << c.why;
    }
}

TEST(Batch, FloatingPointFaultFailsOnlyItsEntry) {
    TempFolder dir;
    probeFixture().laser(0.0).writeTo(dir / "zero.spe");
    probeFixture().laser(532.0).writeTo(dir / "fine.spe");
    RecordingSurface host;
    const auto outcomes =
        runPosixBatch(host, {dir / "zero.spe", dir / "fine.spe"}, "", XUnit::RamanShift);
    // The summary names the cause; the error box during the batch keeps the bare message.
    EXPECT_EQ(outcomes[0].failure, Failure::DivisionByZeroLaserLine);
    EXPECT_TRUE(outcomes[1].converted());
    EXPECT_EQ(host.callsStartingWith("error"),
              std::vector<std::string>{"error Gleitkommadivision durch Null"});
    EXPECT_EQ(host.messages.back(), "Convertierung beendet\n\nNicht konvertiert (1 von 2):\n" +
                                        (dir / "zero.spe") +
                                        ": Gleitkommadivision durch Null (Laserlinie 0 nm)");
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"fine.spe", "fine.txt", "zero.spe"}));
    EXPECT_EQ(host.calls.back(), "progress 0");
}

TEST(Batch, ReadOnlyInputConverts) {
    TempFolder dir;
    probeFixture().writeTo(dir / "ro.spe");
    fs::permissions(dir / "ro.spe", fs::perms::owner_read, fs::perm_options::replace);
    RecordingSurface host;
    EXPECT_TRUE(runPosixBatch(host, {dir / "ro.spe"})[0].converted());
    EXPECT_EQ(readFile(dir / "ro.txt"), probeTable("ro.spe"));
}

TEST(Batch, ReplacesAnOlderTable) {
    TempFolder dir;
    probeFixture().writeTo(dir / "probe1.spe");
    writeFile(dir / "probe1.txt", std::string(100000, 'x'));
    RecordingSurface host;
    runPosixBatch(host, {dir / "probe1.SPE"});
    EXPECT_EQ(readFile(dir / "probe1.txt"), probeTable());
}

// 1340 pixels x 200 frames of scattered 16-bit samples: a table of several pieces.
SpeFixture largeFixture() {
    SpeFixture large = probeFixture().truncate(4100);
    std::vector<std::uint16_t> samples(std::size_t{1340} * 200);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
    }
    large.calibration({540.0, 0.05, -1e-6}).xdim(1340).frames(200).samplesU16(samples);
    return large.laser(532.0);
}

// The helper threads (those that make a large table's pieces, and the one that converts small
// entries ahead) change nothing a user or a caller sees: the same tables byte for byte, the same
// outcomes and the same host calls in the same order, over good entries small and large, a
// missing one, one of the wrong format, a floating-point fault and a read-only older table.
TEST(Batch, HelperThreadsChangeNoTableOutcomeOrHostCall) {
    TempFolder in;
    largeFixture().writeTo(in / "large.spe");
    probeFixture().laser(532.0).writeTo(in / "small.spe");
    SpeFixture wrong = probeFixture();
    wrong.identifier(42).writeTo(in / "wrong.spe");
    probeFixture().laser(0.0).writeTo(in / "zero.spe");
    probeFixture().laser(532.0).writeTo(in / "kept.spe");
    const std::vector<std::string> entries = {
        in / "small.spe", in / "large.spe", in / "missing.spe", in / "wrong.spe", in / "zero.spe",
        in / "kept.spe",  in / "small.spe", in / "large.spe",   in / "zero.spe",  in / "small.spe"};
    struct Run {
        TempFolder out;
        RecordingSurface host;
        std::vector<EntryOutcome> outcomes;
    };
    const auto run = [&](Run& r, unsigned threads, bool lookahead) {
        writeFile(r.out / "kept.txt", "older");
        fs::permissions(r.out / "kept.txt",
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        BatchRequest request;
        request.entries = entries;
        request.outputFolder = r.out.path().string();
        request.unit = XUnit::RamanShift;
        request.tableThreads = threads;
        request.lookahead = lookahead;
        r.outcomes = runBatchOnSurface(request, r.host);
    };
    Run single;
    run(single, 0, false);
    struct Helpers {
        unsigned tableThreads;
        bool lookahead;
    };
    for (const Helpers helpers : {Helpers{1, false}, Helpers{0, true}, Helpers{3, true}}) {
        Run helped;
        run(helped, helpers.tableThreads, helpers.lookahead);
        SCOPED_TRACE(std::to_string(helpers.tableThreads) + " table threads, look-ahead " +
                     (helpers.lookahead ? "on" : "off"));
        ASSERT_EQ(helped.outcomes.size(), single.outcomes.size());
        for (std::size_t i = 0; i < single.outcomes.size(); ++i) {
            EXPECT_EQ(helped.outcomes[i].entry, single.outcomes[i].entry);
            EXPECT_EQ(helped.outcomes[i].failure, single.outcomes[i].failure) << entries[i];
        }
        EXPECT_EQ(helped.host.calls, single.host.calls);
        ASSERT_EQ(helped.out.list(), single.out.list());
        for (const std::string& name : single.out.list()) {
            EXPECT_TRUE(readFile(helped.out / name) == readFile(single.out / name)) << name;
        }
    }
    // And the runs did what they should: the mix is a real one.
    EXPECT_EQ(single.out.list(), (std::vector<std::string>{"kept.txt", "large.txt", "small.txt"}));
    EXPECT_EQ(readFile(single.out / "kept.txt"), "older");
    EXPECT_GT(readFile(single.out / "large.txt").size(), 1'500'000u);
    EXPECT_EQ(single.outcomes[2].failure, Failure::InputNotFound);
    EXPECT_EQ(single.outcomes[3].failure, Failure::WrongFormat);
    EXPECT_EQ(single.outcomes[4].failure, Failure::DivisionByZeroLaserLine);
    EXPECT_EQ(single.outcomes[5].failure, Failure::OutputNotCreatable);
}

// The window runs each batch on a thread that ends with it, and the table's helpers and the look
// ahead end too: what the conversions keep from entry to entry must go with the batch, not stay
// behind in a thread (on Windows, thread-local objects of an ending thread once corrupted the
// heap). Batch after batch, each on a thread of its own, must give the tables of the first, with
// kept memory (the input buffer, the x column and its fitter, block and sample storage) in use
// by the later entries of each batch.
TEST(Batch, BatchesOnThreadsThatEndGiveTheSameTables) {
    TempFolder in;
    largeFixture().writeTo(in / "large.spe");
    probeFixture().laser(532.0).writeTo(in / "small.spe");
    probeFixture().calibration({500.0, 0.1}).laser(532.0).writeTo(in / "other.spe");
    const std::vector<std::string> entries = {in / "small.spe", in / "large.spe", in / "other.spe",
                                              in / "small.spe", in / "large.spe"};
    const auto run = [&entries](const TempFolder& out) {
        BatchRequest request;
        request.entries = entries;
        request.outputFolder = out.path().string();
        request.unit = XUnit::RamanShift;
        request.tableThreads = 1;
        request.lookahead = true;
        RecordingSurface host;
        return runBatchOnSurface(request, host);
    };
    TempFolder first;
    const std::vector<EntryOutcome> firstOutcomes = run(first);
    ASSERT_EQ(first.list(), (std::vector<std::string>{"large.txt", "other.txt", "small.txt"}));
    for (int batch = 0; batch < 4; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        TempFolder out;
        std::vector<EntryOutcome> outcomes;
        std::thread thread([&] { outcomes = run(out); });
        thread.join();
        ASSERT_EQ(outcomes.size(), firstOutcomes.size());
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].failure, firstOutcomes[i].failure) << entries[i];
        }
        ASSERT_EQ(out.list(), first.list());
        for (const std::string& name : first.list()) {
            EXPECT_TRUE(readFile(out / name) == readFile(first / name)) << name;
        }
    }
}

TEST(BatchSummary, ListsEveryFailureOnALineOfItsOwn) {
    std::vector<EntryOutcome> outcomes{{"a", std::nullopt}};
    EXPECT_EQ(batchSummary(outcomes), "Convertierung beendet");
    outcomes.push_back({"b", Failure::InputNotFound});
    outcomes.push_back({"c", Failure::WrongFormat});
    EXPECT_EQ(batchSummary(outcomes),
              "Convertierung beendet\n\nNicht konvertiert (2 von 3):\n"
              "b: Datei nicht gefunden\nc: Falsches Dateiformat");
    // The window decides how many fit on the screen, so the summary holds them all.
    for (int i = 0; i < 23; ++i) {
        outcomes.push_back({"f" + std::to_string(i), Failure::WrongFormat});
    }
    const std::string text = batchSummary(outcomes);
    EXPECT_EQ(text.rfind("Convertierung beendet\n\nNicht konvertiert (25 von 26):\nb: ", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 25);
    EXPECT_EQ(text.substr(text.size() - 26), "\nf22: Falsches Dateiformat");
}

// A converted entry with a note is listed after the failures, with its note, and counts as
// converted; a note on a failed entry is not shown.
TEST(BatchSummary, ListsConvertedEntriesWithANoteAfterTheFailures) {
    const std::vector<EntryOutcome> outcomes{{"a", std::nullopt, EntryNote::XInPixels},
                                             {"b", Failure::InputNotFound, EntryNote::XInPixels},
                                             {"c", std::nullopt},
                                             {"d", std::nullopt, EntryNote::XInPixels}};
    EXPECT_EQ(batchSummary(outcomes),
              "Convertierung beendet\n\nNicht konvertiert (1 von 4):\nb: Datei nicht gefunden"
              "\n\nKonvertiert mit Hinweis (2 von 4):\n"
              "a (keine Wellenlängenkalibrierung: x in Pixeln)\n"
              "d (keine Wellenlängenkalibrierung: x in Pixeln)");
}

TEST(ErrorBoxText, AddsAPeriodAfterCharactersSortingAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    for (const Case c :
         {Case{"Gleitkommadivision durch Null", "Gleitkommadivision durch Null."},
          Case{"Ende.", "Ende."}, Case{"Achtung!", "Achtung!"}, Case{"Pfad /", "Pfad /."},
          Case{"Wert 7", "Wert 7."}, Case{"a-", "a-"}, Case{"", ""}}) {
        EXPECT_EQ(errorBoxText(c.message), c.shown);
    }
}

// ---------------------------------------------------------------- stopping a batch

// Records progress with the other events, and asks for a stop as entry `stopAt` starts, or at its
// first report of progress short of its total where `midEntry` (the next safe point is then within
// the entry: its next band, walk read or piece).
class StoppingObserver : public RecordingObserver {
  public:
    StoppingObserver(StopRequest& stop, std::optional<std::size_t> stopAt, bool midEntry)
        : stop_(stop), stopAt_(stopAt), midEntry_(midEntry) {}

    void entryStarted(std::size_t index, std::size_t entryCount) override {
        RecordingObserver::entryStarted(index, entryCount);
        if (index == stopAt_ && !midEntry_) {
            stop_.request();
        }
    }
    void entryProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override {
        progress.push_back({index, done, total});
        if (index == stopAt_ && midEntry_ && done < total) {
            stop_.request();
        }
    }

    struct Progress {
        std::size_t index;
        std::uint64_t done, total;
    };
    std::vector<Progress> progress;

  private:
    StopRequest& stop_;
    std::optional<std::size_t> stopAt_;
    bool midEntry_;
};

// The band budget that reads largeFixture's 200 runs in 9 bands of 160 rows (and walks it into a
// scratch first, as it has more than a few bands).
constexpr std::size_t kLargeBandBudget = std::size_t{64} << 10;

BatchRequest bandedRequest(std::vector<std::string> entries, const TempFolder& out,
                           unsigned tableThreads, StopRequest* stop) {
    BatchRequest request;
    request.entries = std::move(entries);
    request.outputFolder = out.path().string();
    request.unit = XUnit::RamanShift;
    request.tableThreads = tableThreads;
    request.lookahead = false;
    request.sampleBudget = kLargeBandBudget;
    request.stop = stop;
    return request;
}

// A stop ends the batch at its next safe point: the entries before it keep their tables (byte for
// byte those of a batch that is not stopped), the entry under way leaves none and an older table
// of its name as it was, the entries after it are not begun; the summary says how far it came,
// then the failures as always, then the entries left undone. Whatever the table's threads.
TEST(Batch, AStopEndsTheBatchAtItsNextSafePoint) {
    TempFolder in;
    largeFixture().writeTo(in / "a.spe");
    largeFixture().calibration({500.0, 0.1}).writeTo(in / "b.spe");
    largeFixture().laser(488.0).writeTo(in / "c.spe");
    const std::vector<std::string> entries = {in / "a.spe", in / "missing.spe", in / "b.spe",
                                              in / "c.spe"};
    TempFolder whole;
    {
        RecordingObserver observer;
        runBatch(bandedRequest(entries, whole, 0, nullptr), observer);
        ASSERT_EQ(whole.list(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
    struct Case {
        const char* name;
        std::size_t stopAt;
        bool midEntry;
        std::vector<std::string> tables;  // in the output folder afterwards
        const char* finished;             // the outcomes, as RecordingObserver gives them
    };
    const std::string missingLine = entries[1] + ": Datei nicht gefunden";
    for (const Case& c : {
             Case{"as the first entry starts", 0, false, {"b.txt"}, "batch finished ~ ~ ~ ~"},
             Case{"as the third entry starts",
                  2,
                  false,
                  {"a.txt", "b.txt"},
                  "batch finished + - ~ ~"},
             Case{"in the middle of the third entry's bands",
                  2,
                  true,
                  {"a.txt", "b.txt"},
                  "batch finished + - ~ ~"},
             Case{"in the middle of the last entry's bands",
                  3,
                  true,
                  {"a.txt", "b.txt"},
                  "batch finished + - + ~"},
         }) {
        for (const unsigned threads : {0u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " table threads");
            TempFolder out;
            writeFile(out / "b.txt", "older");
            StopRequest stop;
            StoppingObserver observer(stop, c.stopAt, c.midEntry);
            const std::vector<EntryOutcome> outcomes =
                runBatch(bandedRequest(entries, out, threads, &stop), observer);

            EXPECT_EQ(observer.events.back(), c.finished);
            EXPECT_EQ(observer.events[observer.events.size() - 2],
                      "entry " + std::to_string(c.stopAt) + " of 4")
                << "nothing told of the entry under way, nor of those after it";
            EXPECT_EQ(out.list(), c.tables) << "no temporary table nor scratch left behind";
            for (const std::string& name : out.list()) {
                const bool older = name == "b.txt" && c.stopAt <= 2;
                EXPECT_TRUE(older ? readFile(out / name) == "older"
                                  : readFile(out / name) == readFile(whole / name))
                    << name;
            }
            ASSERT_EQ(outcomes.size(), entries.size());
            std::size_t converted = 0;
            std::string failed;
            std::string undone;
            for (std::size_t i = 0; i < outcomes.size(); ++i) {
                EXPECT_EQ(outcomes[i].entry, entries[i]);
                converted += outcomes[i].converted() ? 1 : 0;
                failed += outcomes[i].failure ? "\n" + entries[i] + ": Datei nicht gefunden" : "";
                undone += outcomes[i].undone ? "\n" + entries[i] : "";
                EXPECT_EQ(outcomes[i].undone, i >= c.stopAt) << i;
            }
            const std::size_t left = entries.size() - c.stopAt;
            EXPECT_EQ(batchSummary(outcomes),
                      "Abgebrochen: " + std::to_string(converted) + " von 4 konvertiert" +
                          (failed.empty() ? "" : "\n\nNicht konvertiert (1 von 4):" + failed) +
                          "\n\nNicht mehr konvertiert (" + std::to_string(left) +
                          " von 4):" + undone);
        }
    }
}

// What the summary of a stopped batch says, in this order: how far it came, the failures, the
// notes, the entries left undone.
TEST(BatchSummary, AStoppedBatchSaysHowFarItCameThenWhatItLeftUndone) {
    const std::vector<EntryOutcome> outcomes{
        {"a", std::nullopt},
        {"b", Failure::WrongFormat},
        {"c", std::nullopt, EntryNote::XInPixels},
        EntryOutcome::leftUndone("d"),
        EntryOutcome::leftUndone("e"),
    };
    EXPECT_EQ(batchSummary(outcomes),
              "Abgebrochen: 2 von 5 konvertiert\n\n"
              "Nicht konvertiert (1 von 5):\nb: Falsches Dateiformat\n\n"
              "Konvertiert mit Hinweis (1 von 5):\nc (keine Wellenlängenkalibrierung: x in "
              "Pixeln)\n\n"
              "Nicht mehr konvertiert (2 von 5):\nd\ne");
    EXPECT_EQ(batchSummary({EntryOutcome::leftUndone("x")}),
              "Abgebrochen: 0 von 1 konvertiert\n\nNicht mehr konvertiert (1 von 1):\nx");
}

// An entry's progress: told between its start and its outcome, its done growing to its total,
// which stays the same; never more reports than the entry has safe points (here the bands of its
// table and the reads of its walk into the scratch) and one for the total; a small entry tells
// its total once.
TEST(Batch, ProgressGrowsToTheTotalInBoundedSteps) {
    TempFolder in;
    TempFolder out;
    largeFixture().writeTo(in / "large.spe");
    probeFixture().laser(532.0).writeTo(in / "small.spe");
    const std::vector<std::string> entries = {in / "large.spe", in / "small.spe", in / "large.spe"};
    StopRequest neverStopped;
    StoppingObserver observer(neverStopped, std::nullopt, false);
    runBatch(bandedRequest(entries, out, 1, nullptr), observer);
    ASSERT_EQ(observer.events.back(), "batch finished + + +");

    const std::size_t pixels = 1340;
    const std::size_t bands = (pixels + 159) / 160;
    const std::size_t mostReports = 2 * bands + 1;
    std::vector<std::vector<StoppingObserver::Progress>> byEntry(entries.size());
    std::size_t lastIndex = 0;
    for (const StoppingObserver::Progress& p : observer.progress) {
        ASSERT_GE(p.index, lastIndex) << "in entry order";
        lastIndex = p.index;
        byEntry[p.index].push_back(p);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        const auto& reports = byEntry[i];
        ASSERT_FALSE(reports.empty());
        EXPECT_LE(reports.size(), i == 1 ? 1u : mostReports);
        std::uint64_t before = 0;
        for (const StoppingObserver::Progress& p : reports) {
            EXPECT_EQ(p.total, reports.front().total);
            EXPECT_GT(p.done, before);
            EXPECT_LE(p.done, p.total);
            before = p.done;
        }
        EXPECT_EQ(reports.back().done, reports.back().total);
    }
    // The table's samples and those of the walk: twice the large file's.
    EXPECT_EQ(byEntry[0].back().total, 2u * 200 * pixels * 2);
    EXPECT_EQ(byEntry[1].back().total, 2u * 2) << "the worked example's two samples";
}

// The rate of the reports and the stop, with a clock of the test's: the first change at once,
// then at most one per 100 ms and only for a change, the total always; a stop at the next count.
TEST(WorkProgress, ReportsChangesAtMostEvery100MsAndTheTotal) {
    using namespace std::chrono_literals;
    struct Step {
        std::chrono::milliseconds at;
        std::uint64_t bytes;
    };
    struct Case {
        const char* name;
        std::uint64_t total;
        std::vector<Step> steps;
        std::vector<std::string> reports;  // "done/total @ms", the last one finish()'s
    };
    for (const Case& c : std::vector<Case>{
             {"first at once, then every 100 ms",
              100,
              {{0ms, 10}, {30ms, 10}, {60ms, 10}, {100ms, 10}, {130ms, 10}, {210ms, 10}},
              {"10/100 @0", "40/100 @100", "60/100 @210", "100/100 @210"}},
             {"no change, no report",
              50,
              {{0ms, 0}, {0ms, 10}, {500ms, 0}},
              {"10/50 @0", "50/50 @500"}},
             {"the total told once", 30, {{0ms, 30}}, {"30/30 @0"}},
             {"never beyond the total", 50, {{0ms, 80}}, {"50/50 @0"}},
             {"nothing planned, nothing told", 0, {{0ms, 5}}, {}},
         }) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{0};
        std::vector<std::string> reports;
        WorkProgress progress(
            nullptr,
            [&](std::uint64_t done, std::uint64_t total) {
                reports.push_back(std::to_string(done) + "/" + std::to_string(total) + " @" +
                                  std::to_string(now.count()));
            },
            [&now] { return WorkProgress::Clock::time_point(now); });
        progress.plan(c.total);
        for (const Step& step : c.steps) {
            now = step.at;
            progress.advance(step.bytes);
        }
        progress.finish();
        EXPECT_EQ(reports, c.reports);
    }

    StopRequest stop;
    int told = 0;
    WorkProgress stopping(&stop, [&told](std::uint64_t, std::uint64_t) { ++told; });
    stopping.plan(10);
    stopping.advance(1);
    stop.request();
    EXPECT_THROW(stopping.advance(1), WorkStopped);
    EXPECT_EQ(told, 1) << "nothing told once stopped";
}

// The bar's value within an entry: the entries before it and its done share, rounded as the
// bar's values at the entries' ends, never going back.
TEST(Batch, ProgressWithinAnEntryAddsItsShareToTheEntriesBefore) {
    struct Case {
        std::size_t index, count;
        std::uint64_t done, total;
        int percent;
    };
    for (const Case c : {Case{0, 1, 0, 10, 0}, Case{0, 1, 5, 10, 50}, Case{0, 1, 10, 10, 100},
                         Case{1, 3, 0, 4, 33}, Case{1, 3, 2, 4, 50}, Case{1, 3, 4, 4, 67},
                         Case{0, 8, 1, 1, 12}, Case{2, 8, 0, 1, 25}, Case{0, 2, 1, 4, 12},
                         Case{0, 1, 999, 1000, 100}, Case{0, 1, 1, 1000, 0},
                         Case{0, 1, (std::uint64_t{1} << 40) - 1, std::uint64_t{1} << 40, 100},
                         Case{3, 4, 0, 0, 100}}) {
        EXPECT_EQ(batchProgressWithin(c.index, c.count, c.done, c.total), c.percent)
            << c.index << " of " << c.count << ", " << c.done << "/" << c.total;
    }
    for (std::size_t count : {3u, 7u, 200u}) {
        int last = 0;
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(batchProgressWithin(i, count, 5, 5), batchProgress(i, count));
            for (std::uint64_t done = 0; done <= 16; ++done) {
                const int percent = batchProgressWithin(i, count, done, 16);
                EXPECT_GE(percent, last) << i << " of " << count << ", " << done << "/16";
                last = percent;
            }
        }
    }
}

}  // namespace
