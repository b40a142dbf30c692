#pragma once

#include <string>
#include <vector>

#include "batch/BatchEvents.h"
#include "outcome/Messages.h"

namespace quenlix::testing {

// Records every event of a batch but its progress as one line of text, in order ("+" a converted
// entry, "-" a failed one, "~" one a stop or a refusal left undone).
class RecordingObserver : public BatchObserver {
  public:
    void batchStarted(std::size_t entryCount) override {
        events.push_back("batch started " + std::to_string(entryCount));
    }
    void entryStarted(std::size_t index, std::size_t entryCount) override {
        events.push_back("entry " + std::to_string(index) + " of " + std::to_string(entryCount));
    }
    void entryFailed(std::size_t index, const std::string& entry, Failure failure) override {
        events.push_back("failed " + std::to_string(index) + " " + entry + ": " +
                         failureText(failure));
    }
    void entryConverted(std::size_t index, const std::string& entry,
                        std::optional<EntryNote> note) override {
        events.push_back("converted " + std::to_string(index) + " " + entry +
                         (note ? " (" + noteText(*note) + ")" : ""));
    }
    void batchRefused(const std::string& reason) override {
        events.push_back("refused: " + reason);
    }
    void batchFinished(const std::vector<EntryOutcome>& outcomes) override {
        std::string line = "batch finished";
        for (const EntryOutcome& outcome : outcomes) {
            line += outcome.undone ? " ~" : outcome.converted() ? " +" : " -";
        }
        events.push_back(line);
    }

    std::vector<std::string> events;
};

}  // namespace quenlix::testing
