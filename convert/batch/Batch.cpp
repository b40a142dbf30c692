#include "batch/Batch.h"

#include <memory>
#include <vector>

#include "batch/EntriesAhead.h"
#include "batch/EntryConversion.h"
#include "batch/Workspace.h"
#include "entry/InputFile.h"
#include "platform/TemporaryNames.h"

namespace quenlix {

namespace {

// One entry in its turn: its names, its input and the steps after it. The input is what the look
// ahead converted, where the file still holds the bytes it was converted from; otherwise the
// file found and opened now. Returns why the entry failed, or nothing (and in `note` what to
// know of its tables).
std::optional<Failure> convertEntry(const std::string& entry, const BatchRequest& request,
                                    ConvertedAhead* ahead, std::optional<EntryNote>& note,
                                    Workspace& workspace, WorkProgress& progress) {
    if (ahead != nullptr && stillTheSameInput(entry, *ahead)) {
        return writeEntryTables(ahead->names, ahead->tables, note);
    }
    const EntryNames names =
        deriveEntryNames(entry, request.outputFolder, request.pathStyle, request.format);
    std::variant<InputHandle, Failure> opened = openEntryInput(entry, names, workspace);
    if (const Failure* failure = std::get_if<Failure>(&opened)) {
        return *failure;
    }
    InputConversion conversion(std::move(std::get<InputHandle>(opened)), names, request, workspace,
                               progress);
    return writeEntryTables(names, conversion, note);
}

// Tells the observer how the entry went, once its steps are done.
void report(BatchObserver& observer, std::size_t index, const EntryOutcome& outcome) {
    if (outcome.failure) {
        observer.entryFailed(index, outcome.entry, *outcome.failure);
    } else {
        observer.entryConverted(index, outcome.entry, outcome.note);
    }
}

bool stopRequested(const BatchRequest& request) {
    return request.stop != nullptr && request.stop->requested();
}

// Entry `index` and those after it, left undone by a stop.
void leaveUndone(const BatchRequest& request, std::size_t index,
                 std::vector<EntryOutcome>& outcomes) {
    for (std::size_t i = index; i < request.entries.size(); ++i) {
        outcomes.push_back(EntryOutcome::leftUndone(request.entries[i]));
    }
}

}  // namespace

std::vector<EntryOutcome> runBatch(const BatchRequest& request, BatchObserver& observer) {
    const std::size_t count = request.entries.size();
    observer.batchStarted(count);
    std::vector<EntryOutcome> outcomes;
    outcomes.reserve(count);
    // What the conversions keep from entry to entry lives here and goes with the batch, not in
    // the threads: on Windows (MinGW-w64's runtime, seen under Wine) an object in thread-local
    // storage with a destructor, in a thread that ends, has its memory released before the
    // destructor runs, which corrupts the heap; the window's batch thread and the look ahead's
    // end with the batch. The look ahead keeps a workspace of its own.
    Workspace workspace;
    EntriesAhead ahead(request);
    for (std::size_t i = 0; i < count; ++i) {
        if (stopRequested(request)) {
            leaveUndone(request, i, outcomes);
            break;
        }
        observer.entryStarted(i, count);
        const std::string& entry = request.entries[i];
        const std::unique_ptr<ConvertedAhead> converted = ahead.take(i);
        std::optional<EntryNote> note;
        WorkProgress progress(request.stop,
                              [&observer, i](std::uint64_t done, std::uint64_t total) {
                                  observer.entryProgress(i, done, total);
                              });
        std::optional<Failure> failure;
        try {
            failure = convertEntry(entry, request, converted.get(), note, workspace, progress);
        } catch (const WorkStopped&) {
            // The entry's temporary tables are gone with the stack, as after a failure.
            leaveUndone(request, i, outcomes);
            break;
        }
        if (!failure) {
            progress.finish();
        }
        outcomes.emplace_back(entry, failure, failure ? std::nullopt : note);
        report(observer, i, outcomes.back());
    }
    observer.batchFinished(outcomes);
    return outcomes;
}

void removeTemporaryTablesOnSignals() {
    platform::removeTemporariesOnSignals();
}

}  // namespace quenlix
