#pragma once

#include <vector>

#include "batch/BatchEvents.h"
#include "batch/BatchRequest.h"

namespace quenlix {

// Converts every entry in order, telling `observer` what happens, and returns one outcome per
// entry.
// The batch's thread and its look ahead's each convert with a workspace of their own, made for
// the batch and gone with it.
std::vector<EntryOutcome> runBatch(const BatchRequest& request, BatchObserver& observer);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary tables a batch has given a name and not
// yet moved into place before they end the process. Once, at start-up, in a program that runs
// batches.
void removeTemporaryTablesOnSignals();

}  // namespace quenlix
