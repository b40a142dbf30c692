#include "SpePreview.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "axis/XAxis.h"
#include "batch/BatchEvents.h"
#include "describe/SpeMetadata.h"
#include "entry/EntryNames.h"
#include "entry/InputFile.h"
#include "outcome/Messages.h"
#include "platform/ByteBuffer.h"
#include "platform/ByteSource.h"
#include "platform/FileSource.h"
#include "spe/FrameMetadata.h"
#include "spe/SampleBlock.h"
#include "spe/SpeFile.h"

namespace quenlix {

namespace {

constexpr const char* kOnPixels = " – aufgetragen über der Pixelnummer";

Failure openFailure(const std::string& path) {
    // Found but refused (no read permission, for instance) is not the same as missing.
    return isRegularFileAt(path) ? Failure::InputNotReadable : Failure::InputNotFound;
}

// Stored pixels counted from 1, where the unit cannot be computed at all.
PreviewXAxis pixelNumbers(std::size_t pixels, const std::string& reason) {
    PreviewXAxis axis;
    axis.pixelNumbers = true;
    axis.problem = reason + kOnPixels;
    axis.values.resize(pixels);
    for (std::size_t j = 0; j < pixels; ++j) {
        axis.values[j] = static_cast<double>(j + 1);
    }
    return axis;
}

// A note that heads a line of its own.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// The samples of a run from its bytes, decoded as the table decodes them.
std::vector<double> decodeRun(const SampleLayout& region, const std::string& bytes) {
    SampleLayout run = region;
    run.rows = 1;
    run.frames = 1;
    run.frameStride = previewRunBytes(region);
    run.regionOffset = 0;
    ByteBuffer buffer(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
    }
    buffer.setSize(bytes.size());
    const SampleBlock block(run, std::move(buffer));
    std::vector<double> values;
    for (std::size_t j = 0; j < run.pixels && block.has(0, j); ++j) {
        values.push_back(block.valueAt(0, j));
    }
    return values;
}

}  // namespace

std::variant<SpePreview, Failure> SpePreview::openEntry(const std::string& entry) {
    const EntryNames names = deriveEntryNames(entry, std::string());
    const std::string path = findInputFile(entry, names);
    if (path.empty()) {
        return Failure::InputNotFound;
    }
    return open(path);
}

std::variant<SpePreview, Failure> SpePreview::open(const std::string& path) {
    const std::optional<platform::FileSource> file = openInputFile(path);
    if (!file) {
        return openFailure(path);
    }
    // The same checks as the conversion's: what it refuses, the preview refuses for the same
    // reason.
    std::variant<SpeFileStart, Failure> read = readSpeFileStart(*file);
    if (const Failure* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    SpeFileStart& start = std::get<SpeFileStart>(read);
    SpePreview preview;
    preview.path_ = path;
    preview.header_ = start.header;
    preview.footer_ = std::move(start.end.footer);
    if (preview.footer_) {
        for (const SpeRegion& region : preview.footer_->regions) {
            preview.layouts_.push_back(region.layout);
        }
    } else {
        preview.layouts_.push_back(headerSampleLayout(start.header));
    }
    const std::uint64_t held = file->bytesFrom(kSpeHeaderSize);
    preview.sampleBytes_ =
        held < start.end.maxSampleBytes ? static_cast<std::size_t>(held) : start.end.maxSampleBytes;
    return preview;
}

std::size_t SpePreview::runsPresent(std::size_t region) const {
    const SampleLayout& layout = layouts_.at(region);
    if (layout.pixels == 0) {
        return 0;
    }
    const std::size_t width = sampleWidth(layout.type);
    const auto holds = [&](std::size_t run) {
        // The frame first, so that the offset of an absurd run number cannot wrap around.
        const std::size_t frame = run / layout.rows;
        if (frame != 0 && layout.frameStride != 0 && frame > sampleBytes_ / layout.frameStride) {
            return false;
        }
        return layout.runOffset(run) + width <= sampleBytes_;
    };
    // Runs lie in the order of their numbers: those the file holds are a prefix.
    std::size_t held = 0;
    std::size_t missing = layout.runs();
    while (held < missing) {
        const std::size_t middle = held + (missing - held) / 2;
        if (holds(middle)) {
            held = middle + 1;
        } else {
            missing = middle;
        }
    }
    return held;
}

std::size_t SpePreview::framesPresent(std::size_t region) const {
    const std::size_t rows = std::max<std::size_t>(layouts_.at(region).rows, 1);
    const std::size_t runs = runsPresent(region);
    return runs / rows + (runs % rows != 0 ? 1 : 0);
}

PreviewXAxis SpePreview::xAxis(std::size_t region, XUnit unit) const {
    const SpeFooter* footer = footer_ ? &*footer_ : nullptr;
    PreviewXAxis axis;
    std::vector<long double> xs;
    try {
        xs = xColumn(header_, footer, region, unit);
    } catch (const FloatingPointFault& fault) {
        return pixelNumbers(layouts_.at(region).pixels, failureText(fault.failure()));
    }
    axis.values.assign(xs.begin(), xs.end());
    // The table's own column of detector pixel numbers, where wavelengths were asked for and the
    // file has no calibration.
    if (xColumnInPixels(header_, footer, unit)) {
        axis.pixelNumbers = true;
        axis.problem = capitalised(noteText(EntryNote::XInPixels));
    }
    return axis;
}

PreviewRun SpePreview::readRun(std::size_t region, std::size_t frame, std::size_t row) const {
    const SampleLayout& layout = layouts_.at(region);
    if (row >= layout.rows || frame >= framesPresent(region)) {
        return std::vector<double>();
    }
    const std::size_t run = frame * layout.rows + row;
    if (run >= runsPresent(region)) {
        return std::vector<double>();
    }
    const std::size_t offset = layout.runOffset(run);
    const std::size_t size = std::min(previewRunBytes(layout), sampleBytes_ - offset);
    const std::optional<platform::FileSource> file = openInputFile(path_);
    if (!file) {
        return openFailure(path_);
    }
    const std::string bytes = readBytesAt(*file, kSpeHeaderSize + offset, size);
    // The file was cut off since it was opened.
    if (bytes.size() != size) {
        return Failure::InputNotReadable;
    }
    return decodeRun(layout, bytes);
}

std::string SpePreview::frameMetadata(std::size_t frame) const {
    if (!footer_ || !footer_->frameMetadata) {
        return {};
    }
    const FrameMetaFormat& format = *footer_->frameMetadata;
    const FrameMetaPlace place{&format, layouts_.front().frameStride, sampleBytes_};
    const std::optional<platform::FileSource> file = openInputFile(path_);
    if (!file) {
        return {};
    }
    const auto values = readFrameMetadata(*file, place, frame);
    return values ? frameMetadataText(format, *values) : std::string();
}

}  // namespace quenlix
