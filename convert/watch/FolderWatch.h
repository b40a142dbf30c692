#pragma once

#include <optional>
#include <string>

#include "axis/XUnit.h"
#include "batch/BatchEvents.h"
#include "platform/WorkProgress.h"
#include "table/TableFormat.h"

namespace quenlix {

// What the watch tells whoever runs it: each conversion as a batch of one entry, and a file
// that stayed short.
class WatchObserver : public BatchObserver {
  public:
    // The folder is watched: what is written into it from now on is converted. Told once,
    // before the files found at the start are converted.
    virtual void watching() {}
    // `entry` has stayed shorter than its header (and footer) say for kIncompleteAfter since it
    // was last written. Told once; the file is converted when a later write completes it.
    virtual void entryIncomplete(const std::string& entry) = 0;
};

struct WatchRequest {
    std::string folder;        // the folder watched
    std::string outputFolder;  // empty: each table goes beside its input, into `folder`
    XUnit unit = XUnit::RamanShift;
    TableFormat format = TableFormat::Text;  // and so the tables' extension
    bool frameTimes = false;                 // as BatchRequest::frameTimes
    // Where given, a stop requested through it (from any thread) ends the watch: at once while
    // it waits for the folder, and a conversion under way at its next safe point, as it ends a
    // batch, leaving no table of that file.
    const StopRequest* stop = nullptr;
};

// Converts the files of the folder whose table is missing or older than the file, then every
// watched file (watchedName) that is written into the folder, once it is complete, one at a time
// through runBatch, each with its own batch of one entry; runs until a stop is requested through
// request.stop (then returns nothing) or, without one, until a signal ends the process. Returns
// the reason when the folder can no longer be watched. Throws std::system_error when the folder
// cannot be watched at all.
std::optional<std::string> watchFolder(const WatchRequest& request, WatchObserver& observer);

}  // namespace quenlix
