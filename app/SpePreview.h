#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "axis/XUnit.h"
#include "outcome/Failure.h"
#include "spe/SampleLayout.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"

namespace quenlix {

// The x values of one region's spectra for the preview: the table's x column, or, where the
// unit cannot be computed (the conversion fails then), the stored pixels counted from 1.
struct PreviewXAxis {
    std::vector<double> values;
    bool pixelNumbers = false;  // pixel numbers instead of the unit
    std::string problem;        // German: why not the unit; empty when the values are in it
};

// The samples of one run as the file holds them: the first ones of its pixels (all of them but
// in a file cut off inside the run).
using PreviewRun = std::variant<std::vector<double>, Failure>;

// An SPE file opened for the preview. It is checked and described as the conversion does it
// (header, identifier, calibration order, footer), but only the one run on show is read, so the
// preview holds a run's samples where the conversion holds the whole file's.
class SpePreview {
  public:
    // The file of a list entry, found as the conversion finds it (base name + ".spe" in any
    // letter case), or why it cannot be previewed: the conversion's reasons.
    static std::variant<SpePreview, Failure> openEntry(const std::string& entry);
    // The file at `path` itself.
    static std::variant<SpePreview, Failure> open(const std::string& path);

    const std::string& path() const { return path_; }
    std::size_t regionCount() const { return layouts_.size(); }
    const SampleLayout& layout(std::size_t region) const { return layouts_.at(region); }
    // Runs of the region of which the file holds at least the first sample: those the table
    // has a column for. None for a region without pixels.
    std::size_t runsPresent(std::size_t region) const;
    // Frames of which the file holds at least the first sample of the region's first row.
    std::size_t framesPresent(std::size_t region) const;

    PreviewXAxis xAxis(std::size_t region, XUnit unit) const;
    // Reads run `frame` x rows + `row` of the region from the file.
    PreviewRun readRun(std::size_t region, std::size_t frame, std::size_t row) const;
    // The metadata the file keeps after frame `frame` (from 0) as the description's line gives
    // it (when its exposure started, ...); empty where the file has none for it.
    std::string frameMetadata(std::size_t frame) const;

  private:
    std::string path_;
    SpeHeader header_;
    std::optional<SpeFooter> footer_;
    std::vector<SampleLayout> layouts_;
    // The sample bytes after the header: up to the footer or the end of the file.
    std::size_t sampleBytes_ = 0;
};

// The bytes the preview reads for one run at most: one row of the region.
inline std::size_t previewRunBytes(const SampleLayout& layout) {
    return boundedProduct(layout.pixels, sampleWidth(layout.type));
}

}  // namespace quenlix
