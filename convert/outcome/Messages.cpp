#include "outcome/Messages.h"

namespace quenlix {

namespace {

constexpr const char* kFinished = "Convertierung beendet";

}  // namespace

std::string noteText(EntryNote note) {
    switch (note) {
        case EntryNote::XInPixels:
            break;
    }
    return "keine Wellenlängenkalibrierung: x in Pixeln";
}

std::string batchSummary(const std::vector<EntryOutcome>& outcomes) {
    std::vector<const EntryOutcome*> failed;
    std::vector<const EntryOutcome*> noted;
    for (const EntryOutcome& outcome : outcomes) {
        if (!outcome.converted()) {
            failed.push_back(&outcome);
        } else if (outcome.note) {
            noted.push_back(&outcome);
        }
    }
    std::string text = kFinished;
    const std::string ofAll = " von " + std::to_string(outcomes.size()) + "):";
    // All of them: the window shows as many as fit on the screen and the rest on demand.
    if (!failed.empty()) {
        text += "\n\nNicht konvertiert (" + std::to_string(failed.size()) + ofAll;
        for (const EntryOutcome* outcome : failed) {
            text += "\n" + outcome->entry + ": " + failureText(*outcome->failure);
        }
    }
    if (!noted.empty()) {
        text += "\n\nKonvertiert mit Hinweis (" + std::to_string(noted.size()) + ofAll;
        for (const EntryOutcome* outcome : noted) {
            text += "\n" + outcome->entry + " (" + noteText(*outcome->note) + ")";
        }
    }
    return text;
}

int batchProgress(std::size_t index, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    // Exact rational rounding: no floating point, so a half is recognised as a half.
    const std::size_t scaled = (index + 1) * 100;
    std::size_t quotient = scaled / count;
    const std::size_t twiceRemainder = 2 * (scaled % count);
    if (twiceRemainder > count || (twiceRemainder == count && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

}  // namespace quenlix
