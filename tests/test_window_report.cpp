#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RecordingSurface.h"
#include "WindowBatchReport.h"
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
