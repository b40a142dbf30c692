#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/BatchEvents.h"

namespace quenlix::bench {

// One end-to-end case: SPE files written once per run into a temporary folder, converted by the
// batch into a folder of their own.
struct ConversionCase {
    std::string name;
    std::vector<std::string> entries;  // the SPE files, in batch order
    std::filesystem::path outputFolder;
    std::size_t cells = 0;  // intensity cells of all its tables together
};

// The cases, made on first use and removed when the program ends:
// (a) one 1340-pixel x 10000-frame uint16 file, (b) one 1340-pixel x 2000-frame float32 file
// with fractional values, (c) 1000 single-frame 1340-pixel int32 files, (d) one 2-D file of
// 20 frames of 1340 x 100 uint16 (2000 runs), (e) one file of 8 million frames of a single
// uint16 pixel: a table of one row and 8 million columns.
const ConversionCase& caseA();
const ConversionCase& caseB();
const ConversionCase& caseC();
const ConversionCase& caseD();
const ConversionCase& caseE();

// Takes no notice of the batch's events: the batch's own cost, without what a console or window
// makes of them.
class SilentObserver : public BatchObserver {
  public:
    void batchStarted(std::size_t) override {}
    void entryStarted(std::size_t, std::size_t) override {}
    void entryFailed(std::size_t, const std::string&, Failure) override {}
    void entryConverted(std::size_t, const std::string&, std::optional<EntryNote>) override {}
    void batchFinished(const std::vector<EntryOutcome>&) override {}
};

// Writes the files of cases (a), (b), (d) and (e) as a.spe, b.spe, d.spe and e.spe into
// `folder`, and the 1000 files of case (c) into its subfolder c/, for bench/memory and
// bench/compare.
void writeCaseFiles(const std::filesystem::path& folder);

}  // namespace quenlix::bench
