#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RecordingSurface.h"
#include "WindowBatchReport.h"
#include "WindowWatchReport.h"
#include "outcome/Messages.h"

using namespace quenlix;
using namespace quenlix::testing;

namespace {

// A batch of every kind of outcome as the window shows it: the status, each entry's repaint with
// the bar at the entries before it, each failure the moment it is told (a box for the wrong format,
// the error box with the bare message for a floating-point fault, a notice for a file), nothing for
// a converted entry, its note included, the bar at the entry's end once its outcome is shown, and
// the end with the summary.
TEST(WindowBatchReport, ShowsEveryEventAsTheWindowDoes) {
    RecordingSurface surface;
    WindowBatchReport report(surface);
    const std::vector<EntryOutcome> outcomes = {
        {"fine.spe", std::nullopt},
        {"camera.spe", std::nullopt, EntryNote::XInPixels},
        {"gone.spe", Failure::InputNotFound},
        {"bad.spe", Failure::WrongFormat},
        {"zero.spe", Failure::DivisionByZeroLaserLine},
        {"locked.spe", Failure::OutputNotCreatable},
        {"full.spe", Failure::OutputNotWritable},
        {"secret.spe", Failure::InputNotReadable},
    };
    report.batchStarted(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        report.entryStarted(i, outcomes.size());
        if (outcomes[i].failure) {
            report.entryFailed(i, outcomes[i].entry, *outcomes[i].failure);
        } else {
            report.entryConverted(i, outcomes[i].entry, outcomes[i].note);
        }
    }
    report.batchFinished(outcomes);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{
                                 "status Working...",
                                 "progress 0",
                                 "repaint",
                                 "progress 12",
                                 "repaint",
                                 "progress 25",
                                 "repaint",
                                 "notice 10,10 Fehler! Datei nicht gefunden!",
                                 "progress 38",
                                 "repaint",
                                 "message [Message] Falsches Dateiformat",
                                 "progress 50",
                                 "repaint",
                                 "error Gleitkommadivision durch Null",
                                 "progress 62",
                                 "repaint",
                                 "notice 10,10 Fehler! Ausgabedatei kann nicht angelegt werden!",
                                 "progress 75",
                                 "repaint",
                                 "notice 10,10 Fehler! Ausgabedatei kann nicht geschrieben werden!",
                                 "progress 88",
                                 "repaint",
                                 "notice 10,10 Fehler! Datei kann nicht gelesen werden!",
                                 "progress 100",
                                 "status Ready...",
                                 "message [Message] " + batchSummary(outcomes),
                                 "progress 0",
                             }));
    EXPECT_EQ(surface.messages.back(),
              "Convertierung beendet\n\nNicht konvertiert (6 von 8):\n"
              "gone.spe: Datei nicht gefunden\n"
              "bad.spe: Falsches Dateiformat\n"
              "zero.spe: Gleitkommadivision durch Null (Laserlinie 0 nm)\n"
              "locked.spe: Ausgabedatei kann nicht angelegt werden\n"
              "full.spe: Ausgabedatei kann nicht geschrieben werden\n"
              "secret.spe: Datei kann nicht gelesen werden\n\n"
              "Konvertiert mit Hinweis (1 von 8):\n"
              "camera.spe (keine Wellenlängenkalibrierung: x in Pixeln)");
}

}  // namespace

// A batch of more entries than the bar has steps gives each value once, in order, where it first
// shows, and a repaint before every entry; the next batch starts the bar anew.
TEST(WindowBatchReport, GivesTheBarOnlyTheValuesThatChangeIt) {
    RecordingSurface surface;
    WindowBatchReport report(surface);
    for (const std::size_t count : {std::size_t{1000}, std::size_t{3}}) {
        surface.calls.clear();
        report.batchStarted(count);
        for (std::size_t i = 0; i < count; ++i) {
            report.entryStarted(i, count);
            report.entryConverted(i, "e", std::nullopt);
        }
        std::vector<std::string> expected{"status Working..."};
        int last = -1;
        const auto bar = [&](int progress) {
            if (progress != last) {
                expected.push_back("progress " + std::to_string(progress));
                last = progress;
            }
        };
        for (std::size_t i = 0; i < count; ++i) {
            bar(batchProgressWithin(i, count, 0, 1));
            expected.push_back("repaint");
            bar(batchProgress(i, count));
        }
        EXPECT_EQ(surface.calls, expected) << count << " entries";
        const auto values =
            std::count_if(expected.begin(), expected.end(),
                          [](const std::string& c) { return c.rfind("progress ", 0) == 0; });
        EXPECT_EQ(values, count == 1000 ? 101 : 4);  // 0 .. 100, and 0, 33, 67, 100
        report.batchFinished({});
    }
}

// Within an entry the bar moves with its progress, each entry an equal share: from the entries
// before it to their end with it, each value given once; a value no higher than the one shown
// (the entry's first report after a start at the same value) is not given again.
TEST(WindowBatchReport, TheBarMovesThroughAnEntryByItsShareOfTheBatch) {
    RecordingSurface surface;
    WindowBatchReport report(surface);
    report.batchStarted(2);
    report.entryStarted(0, 2);
    report.entryProgress(0, 1, 4);
    report.entryProgress(0, 2, 4);
    report.entryProgress(0, 4, 4);
    report.entryConverted(0, "big.spe", std::nullopt);
    report.entryStarted(1, 2);
    report.entryProgress(1, 1, 1000);
    report.entryProgress(1, 999, 1000);
    report.entryProgress(1, 1000, 1000);
    report.entryConverted(1, "other.spe", std::nullopt);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{
                                 "status Working...",
                                 "progress 0",
                                 "repaint",
                                 "progress 12",
                                 "progress 25",
                                 "progress 50",
                                 "repaint",
                                 "progress 100",
                             }));
}

// A watch as the window shows it: the sign that it watches, each converted file listed the first
// time only, the bar through a file and back, each failure and each file that stayed short in a
// notice naming the file, never a box while it runs (a watch runs unattended); at the end the
// notice wiped, "Ready..." and the summary of each file's last outcome.
TEST(WindowWatchReport, ShowsAWatchWithoutHoldingItUp) {
    RecordingSurface surface;
    WindowWatchReport report(surface);
    const auto convert = [&report](const std::string& entry, std::optional<Failure> failure,
                                   bool stopped = false) {
        report.batchStarted(1);
        report.entryStarted(0, 1);
        report.entryProgress(0, 1, 4);
        if (stopped) {
            report.batchFinished({EntryOutcome::leftUndone(entry)});
            return;
        }
        if (failure) {
            report.entryFailed(0, entry, *failure);
        } else {
            report.entryProgress(0, 4, 4);
            report.entryConverted(0, entry, std::nullopt);
        }
        report.batchFinished({{entry, failure}});
    };
    report.watching();
    convert("/w/a.spe", std::nullopt);
    convert("/w/a.spe", std::nullopt);  // written again
    convert("/w/bad.spe", Failure::WrongFormat);
    convert("/w/zero.spe", Failure::DivisionByZeroLaserLine);
    report.entryIncomplete("/w/short.spe");
    report.entryIncomplete("/w/late.spe");
    convert("/w/late.spe", std::nullopt);
    convert("/w/zero.spe", std::nullopt);  // rewritten with its laser line
    convert("/w/big.spe", std::nullopt, true);
    report.watchEnded(std::nullopt);

    const std::string notice = "notice " + std::to_string(WindowWatchReport::kNoticeX) + "," +
                               std::to_string(WindowWatchReport::kNoticeY) + " ";
    EXPECT_EQ(surface.calls, (std::vector<std::string>{
                                 "status Watching...",
                                 "progress 0",
                                 "progress 25",
                                 "progress 100",
                                 "entry /w/a.spe",
                                 "progress 0",
                                 "progress 25",
                                 "progress 100",
                                 "progress 0",
                                 "progress 25",
                                 "repaint",
                                 notice + "Fehler! bad.spe: Falsches Dateiformat!",
                                 "progress 0",
                                 "progress 25",
                                 "repaint",
                                 notice + "Fehler! zero.spe: Gleitkommadivision durch Null "
                                          "(Laserlinie 0 nm)!",
                                 "progress 0",
                                 "repaint",
                                 notice + "short.spe: unvollständig",
                                 "repaint",
                                 notice + "late.spe: unvollständig",
                                 "progress 25",
                                 "progress 100",
                                 "entry /w/late.spe",
                                 "progress 0",
                                 "progress 25",
                                 "progress 100",
                                 "entry /w/zero.spe",
                                 "progress 0",
                                 "progress 25",
                                 "progress 0",
                                 "repaint",
                                 "status Ready...",
                                 "message [Message] " + surface.messages.back(),
                                 "progress 0",
                             }));
    ASSERT_EQ(surface.messages.size(), 1u) << "one box: the summary";
    EXPECT_EQ(surface.messages.back(),
              "Überwachung beendet: 3 Dateien konvertiert\n\n"
              "Nicht konvertiert (1 von 5):\n"
              "/w/bad.spe: Falsches Dateiformat\n\n"
              "Nicht mehr konvertiert (1 von 5):\n"
              "/w/big.spe\n\n"
              "Unvollständig (1):\n"
              "/w/short.spe");
}

// The summary's first line: how many files, and why the watch ended where it was not stopped.
TEST(WindowWatchReport, TheSummarySaysWhyTheWatchEnded) {
    const struct {
        const char* name;
        std::vector<EntryOutcome> outcomes;
        std::optional<std::string> reason;
        const char* summary;
    } rows[] = {
        {"nothing written", {}, std::nullopt, "Überwachung beendet: 0 Dateien konvertiert"},
        {"one file",
         {{"/w/a.spe", std::nullopt}},
         std::nullopt,
         "Überwachung beendet: 1 Datei konvertiert"},
        {"folder gone",
         {{"/w/a.spe", std::nullopt}, {"/w/b.spe", std::nullopt, EntryNote::XInPixels}},
         "Ordner nicht mehr vorhanden",
         "Überwachung beendet (Ordner nicht mehr vorhanden): 2 Dateien konvertiert\n\n"
         "Konvertiert mit Hinweis (1 von 2):\n"
         "/w/b.spe (keine Wellenlängenkalibrierung: x in Pixeln)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSurface surface;
        WindowWatchReport report(surface);
        report.watching();
        for (const EntryOutcome& outcome : row.outcomes) {
            report.batchFinished({outcome});
        }
        report.watchEnded(row.reason);
        ASSERT_EQ(surface.messages.size(), 1u);
        EXPECT_EQ(surface.messages.back(), row.summary);
    }
}
