#pragma once

#include <string>

#include "axis/XUnit.h"
#include "batch/BatchEvents.h"
#include "table/TableFormat.h"

namespace quenlix {

// What the watch tells whoever runs it: each conversion as a batch of one entry, and a file
// that stayed short.
class WatchObserver : public BatchObserver {
  public:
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
};

// Converts the files of the folder whose table is missing or older than the file, then every
// watched file (watchedName) that is written into the folder, once it is complete, one at a time
// through runBatch, each with its own batch of one entry; runs until a signal ends the process.
// Returns only when the folder can no longer be watched, with the reason. Throws
// std::system_error when the folder cannot be watched at all.
std::string watchFolder(const WatchRequest& request, WatchObserver& observer);

}  // namespace quenlix
