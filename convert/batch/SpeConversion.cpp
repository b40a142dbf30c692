#include "batch/SpeConversion.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "axis/XAxis.h"
#include "describe/MetadataText.h"
#include "spe/BandScratch.h"
#include "spe/FrameMetadata.h"
#include "spe/SampleBlock.h"
#include "spe/SpeFile.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"
#include "table/DelimitedSink.h"
#include "table/JcampTable.h"
#include "table/SpectrumTable.h"
#include "table/TableHeading.h"
#include "table/XColumnCells.h"

namespace quenlix {

namespace {

// The layout of each table's samples: a footer's regions, or else the header's one region.
std::vector<SampleLayout> regionLayouts(const SpeHeader& header, const SpeFooter* footer) {
    if (footer == nullptr) {
        return {headerSampleLayout(header)};
    }
    std::vector<SampleLayout> layouts;
    for (const SpeRegion& region : footer->regions) {
        layouts.push_back(region.layout);
    }
    return layouts;
}

using XColumns = std::vector<std::shared_ptr<const XColumnCells>>;

// How the tables are written, what a JCAMP-DX file says beside the heading, and each region's
// intensity scale where asked for.
struct TableStyle {
    TableFormat format = TableFormat::Text;
    JcampFacts jcamp;
    TableRequest request{XUnit::None};
};

// The heading of region k's table: the entry's, in the scale asked for that region.
TableHeading regionHeading(const TableHeading& heading, const TableStyle& style, std::size_t k) {
    TableHeading region = heading;
    region.scale = style.request.scale(k);
    return region;
}

bool isCsv(TableFormat format) {
    return format == TableFormat::Csv || format == TableFormat::CsvGerman;
}

std::string twoDigits(int value) {
    return std::string{static_cast<char>('0' + value / 10 % 10),
                       static_cast<char>('0' + value % 10)};
}

// "YYYY/MM/DD HH:MM:SS" of the acquisition: the footer's creation time where there is a footer,
// else the header's date and time; the date alone where the time is unknown, nothing where the
// date is.
std::string longDate(const SpeHeader& header, const SpeFooter* footer) {
    const std::optional<MetadataDate> date =
        footer != nullptr ? isoDate(footer->created)
                          : headerDate(std::string_view(header.date, sizeof header.date));
    if (!date) {
        return {};
    }
    const std::optional<MetadataTime> time =
        footer != nullptr ? isoTime(footer->created)
                          : headerTime(std::string_view(header.ExperimentTimeLocal,
                                                        sizeof header.ExperimentTimeLocal));
    std::string text =
        std::to_string(date->year) + "/" + twoDigits(date->month) + "/" + twoDigits(date->day);
    if (time) {
        text += " " + twoDigits(time->hour) + ":" + twoDigits(time->minute) + ":" +
                twoDigits(time->second);
    }
    return text;
}

JcampFacts jcampFacts(const SpeHeader& header, const SpeFooter* footer, XUnit unit) {
    JcampFacts facts;
    facts.unit = unit;
    facts.xInPixels = xColumnInPixels(header, footer, unit);
    facts.longDate = longDate(header, footer);
    const double laser =
        footer != nullptr && footer->laserLine ? *footer->laserLine : header.laser_position;
    if (std::isfinite(laser) && laser > 0.0) {
        facts.laserLine = laser;
    }
    return facts;
}

// A region's table from the samples held whole, in the style asked for.
void writeWholeTable(const TableHeading& heading, const TableStyle& style, const XColumnCells& xs,
                     const SampleBlock& samples, OutputSink& out, unsigned tableThreads,
                     TableMemory& memory, const StopRequest* stop) {
    if (style.format == TableFormat::Jcamp) {
        stopIfRequested(stop);
        writeJcampTable(heading, style.jcamp, xs, samples, out, memory);
    } else if (isCsv(style.format)) {
        DelimitedSink delimited(out, style.format);
        writeSpectrumTable(heading, xs, samples, delimited, tableThreads, memory, stop);
        delimited.finish();
    } else {
        writeSpectrumTable(heading, xs, samples, out, tableThreads, memory, stop);
    }
}

// Every region's table has an x cell per pixel, as a band of rows takes them.
bool xCellPerPixel(const XColumns& xs, const std::vector<SampleLayout>& layouts) {
    for (std::size_t k = 0; k < layouts.size(); ++k) {
        if (xs[k]->size() != layouts[k].pixels) {
            return false;
        }
    }
    return true;
}

// The sample bytes of every region's table: the work of an entry's tables.
std::uint64_t tablesSampleBytes(const std::vector<SampleExtent>& regions) {
    std::uint64_t bytes = 0;
    for (const SampleExtent& region : regions) {
        bytes += tableSampleBytes(region);
    }
    return bytes;
}

// Each region's table from the samples held whole, each one counted in `progress` when done.
std::optional<Failure> writeWholeTables(const TableHeading& heading, const TableStyle& style,
                                        const XColumns& xs, const SampleBlock& samples,
                                        const std::vector<SampleExtent>& regions,
                                        TableSinks& tables, unsigned tableThreads,
                                        TableMemory& memory, WorkProgress& progress) {
    for (std::size_t k = 0; k < regions.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return Failure::OutputNotCreatable;
        }
        writeWholeTable(regionHeading(heading, style, k), style, *xs[k],
                        samples.region(regions[k].layout()), *out, tableThreads, memory,
                        progress.stop());
        progress.advance(tableSampleBytes(regions[k]));
    }
    return std::nullopt;
}

// The regions as their tables read them in bands, and the most bytes their tables can take.
std::vector<BandedRegion> bandedRegions(const std::vector<SampleExtent>& regions,
                                        std::size_t budget) {
    std::vector<BandedRegion> banded;
    for (const SampleExtent& region : regions) {
        banded.push_back({region, tableBandRows(region, budget)});
    }
    return banded;
}

constexpr std::uint64_t kMostBytes = std::numeric_limits<std::uint64_t>::max();

std::uint64_t largestTablesBytes(const XColumns& xs, const std::vector<SampleExtent>& regions) {
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const std::uint64_t table = largestTableBytes(*xs[k], regions[k]);
        bytes = table > kMostBytes - bytes ? kMostBytes : bytes + table;
    }
    return bytes;
}

// Each region's JCAMP-DX file from samples read a run at a time: its blocks are column by
// column, so bands of rows (and their scratch) do not serve it.
std::optional<Failure> writeBandedJcampTables(const TableHeading& heading, const TableStyle& style,
                                              const XColumns& xs, const ByteSource& input,
                                              const std::vector<SampleExtent>& regions,
                                              TableSinks& tables, TableMemory& memory,
                                              WorkProgress& progress) {
    for (std::size_t k = 0; k < regions.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return Failure::OutputNotCreatable;
        }
        if (const std::optional<Failure> failure =
                writeBandedJcampTable(regionHeading(heading, style, k), style.jcamp, *xs[k], input,
                                      kSpeHeaderSize, regions[k], *out, memory, progress.stop())) {
            return failure;
        }
        progress.advance(tableSampleBytes(regions[k]));
    }
    return std::nullopt;
}

// Each region's table from samples read a band of rows at a time, into `bands`; a file of many
// bands (summed over its regions) walked once into a scratch first, where there is room.
std::optional<Failure> writeBandedTables(const TableHeading& heading, const TableStyle& style,
                                         const XColumns& xs, const ByteSource& input,
                                         const std::vector<SampleExtent>& regions,
                                         BandMemory& bands, const Banding& banding,
                                         TableSinks& tables, unsigned tableThreads,
                                         TableMemory& memory, WorkProgress& progress) {
    if (style.format == TableFormat::Jcamp) {
        return writeBandedJcampTables(heading, style, xs, input, regions, tables, memory, progress);
    }
    std::optional<Failure> failure;
    const std::optional<BandScratch> scratch = BandScratch::write(
        input, kSpeHeaderSize, bandedRegions(regions, banding.sampleBudget),
        largestTablesBytes(xs, regions), bands, banding.scratch, failure, &progress);
    // A file written during the walk is not worth its tables (the conversion looks again at the
    // end, for the bands read after it).
    if (failure || (scratch && !input.unchangedSinceOpened())) {
        return failure.value_or(Failure::InputNotReadable);
    }
    for (std::size_t k = 0; k < regions.size(); ++k) {
        OutputSink* out = tables.table(k);
        if (out == nullptr) {
            return Failure::OutputNotCreatable;
        }
        const ScratchedBands scratched{scratch ? &*scratch : nullptr, k};
        std::optional<DelimitedSink> delimited;
        if (isCsv(style.format)) {
            delimited.emplace(*out, style.format);
        }
        OutputSink& sink = delimited ? static_cast<OutputSink&>(*delimited) : *out;
        if (const std::optional<Failure> failure = writeBandedSpectrumTable(
                regionHeading(heading, style, k), *xs[k], input, kSpeHeaderSize, regions[k], bands,
                scratched, sink, tableThreads, banding.sampleBudget, memory, &progress)) {
            return failure;
        }
        if (delimited) {
            delimited->finish();
        }
    }
    return std::nullopt;
}

// When each frame's exposure started, read from the file as the heading line asks for it;
// nothing where the file keeps no such time after its frames.
std::function<std::optional<double>(std::size_t)> frameStarts(const ByteSource& input,
                                                              const SpeFileStart& start) {
    const SpeFooter* footer = start.footer();
    if (footer == nullptr || !footer->frameMetadata) {
        return {};
    }
    const FrameMetaFormat& format = *footer->frameMetadata;
    const std::optional<std::size_t> item = exposureStartItem(format);
    if (!item) {
        return {};
    }
    const FrameMetaPlace place{&format, footer->regions.front().layout.frameStride,
                               static_cast<std::size_t>(std::min<std::uint64_t>(
                                   input.bytesFrom(kSpeHeaderSize), start.end.maxSampleBytes))};
    return [&input, place, item = *item](std::size_t frame) -> std::optional<double> {
        const auto values = readFrameMetadata(input, place, frame);
        return values ? secondsOf(place.format->items[item], (*values)[item]) : std::nullopt;
    };
}

// Every region's samples as the file holds them.
std::vector<SampleExtent> regionExtents(const ByteSource& input, const SpeFileStart& start,
                                        const std::vector<SampleLayout>& layouts) {
    // The last region ends the samples of a frame; the others lie before it.
    const std::size_t sampleBytes =
        SampleBlock::bytesToRead(input, kSpeHeaderSize, layouts.back(), start.end.maxSampleBytes);
    std::vector<SampleExtent> regions;
    for (const SampleLayout& layout : layouts) {
        regions.emplace_back(layout, sampleBytes);
    }
    return regions;
}

}  // namespace

std::variant<TablesSurvey, Failure> surveySpe(const ByteSource& input, const TableNames& names,
                                              XUnit unit, Workspace& workspace) {
    const std::variant<SpeFileStart, Failure> read = readSpeFileStart(input);
    if (const Failure* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    const SpeFileStart& start = std::get<SpeFileStart>(read);
    const SpeFooter* footer = start.footer();
    const std::vector<SampleLayout> layouts = regionLayouts(start.header, footer);
    const std::vector<SampleExtent> regions = regionExtents(input, start, layouts);
    TablesSurvey survey{tableHeading(start.header, footer, names, unit), {}, {}, 0, 0};
    try {
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            survey.xs.push_back(workspace.xColumns.column(start.header, footer, k, unit));
        }
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const std::optional<SampleBlock> firstRun =
            readFirstRun(input, kSpeHeaderSize, regions[k], workspace.table.buffers);
        if (!firstRun) {
            return Failure::InputNotReadable;
        }
        survey.thousands.push_back(needsThousands(*firstRun));
        survey.runs += regions[k].runsPresent();
        const std::uint64_t table = largestTableBytes(*survey.xs[k], regions[k]);
        survey.largestBytes =
            table > kMostBytes - survey.largestBytes ? kMostBytes : survey.largestBytes + table;
    }
    return survey;
}

std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names,
                                  TableRequest request, TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note) {
    Workspace workspace;
    return convertSpe(input, names, request, tables, tableThreads, note, workspace);
}

std::optional<Failure> convertSpe(const ByteSource& input, const TableNames& names,
                                  TableRequest request, TableSinks& tables, unsigned tableThreads,
                                  std::optional<EntryNote>* note, Workspace& workspace,
                                  const Banding& banding, WorkProgress* progress) {
    const XUnit unit = request.unit;
    WorkProgress untold;
    WorkProgress& counted = progress != nullptr ? *progress : untold;
    const std::variant<SpeFileStart, Failure> read = readSpeFileStart(input);
    if (const Failure* failure = std::get_if<Failure>(&read)) {
        return *failure;
    }
    const SpeFileStart& start = std::get<SpeFileStart>(read);
    const SpeHeader& header = start.header;
    const SpeFooterRead& end = start.end;
    // A newer file's footer, when usable, says where its samples lie; otherwise the header does.
    const SpeFooter* footer = start.footer();
    const std::vector<SampleLayout> layouts = regionLayouts(header, footer);
    const std::vector<SampleExtent> regions = regionExtents(input, start, layouts);
    const std::size_t sampleBytes = regions.back().held();
    // The samples' memory first: held whole or, beyond the budget, a band of rows at a time.
    bool banded = sampleBytes > banding.sampleBudget;
    BandMemory bands;
    SampleBlock samples;
    if (banded) {
        // A JCAMP-DX file reads a run at a time and takes no band.
        if (names.format != TableFormat::Jcamp) {
            bands = bandMemory(regions, banding.sampleBudget, workspace.table.buffers);
        }
    } else {
        samples = SampleBlock::read(input, kSpeHeaderSize, layouts.back(), end.maxSampleBytes,
                                    &workspace.table.buffers);
    }
    std::optional<Failure> failure;
    try {
        XColumns xs;
        for (std::size_t k = 0; k < layouts.size(); ++k) {
            xs.push_back(workspace.xColumns.column(header, footer, k, unit));
        }
        TableHeading heading = tableHeading(header, footer, names, unit);
        if (request.frameTimes) {
            heading.frameStart = frameStarts(input, start);
        }
        TableStyle style{names.format, {}, request};
        if (style.format == TableFormat::Jcamp) {
            style.jcamp = jcampFacts(header, footer, unit);
        }
        if (banded && !xCellPerPixel(xs, layouts)) {
            bands = BandMemory();
            samples = SampleBlock::read(input, kSpeHeaderSize, layouts.back(), end.maxSampleBytes,
                                        &workspace.table.buffers);
            banded = false;
        }
        counted.plan(tablesSampleBytes(regions));
        failure = banded ? writeBandedTables(heading, style, xs, input, regions, bands, banding,
                                             tables, tableThreads, workspace.table, counted)
                         : writeWholeTables(heading, style, xs, samples, regions, tables,
                                            tableThreads, workspace.table, counted);
    } catch (const FloatingPointFault& fault) {
        return fault.failure();
    }
    if (failure) {
        return failure;
    }
    // Parts of the input read at different times (header, samples, bands) come from one
    // acquisition only if nobody wrote the file meanwhile.
    if (!input.unchangedSinceOpened()) {
        return Failure::InputNotReadable;
    }
    if (note != nullptr && xColumnInPixels(header, footer, unit)) {
        *note = EntryNote::XInPixels;
    }
    return std::nullopt;
}

}  // namespace quenlix
