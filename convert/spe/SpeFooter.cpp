#include "spe/SpeFooter.h"

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>
#include <string_view>
#include <variant>

#include "platform/ByteSource.h"
#include "spe/XmlMemory.h"

namespace quenlix {

namespace {

// No real frame comes near this; it keeps every byte position inside a frame far from overflow.
constexpr std::uint64_t kMaxFrameStride = std::uint64_t{1} << 40;
constexpr std::string_view kXmlSpace = " \t\r\n";
// All regions of a frame together have at most this many pixels per row. Their wavelengths and
// x columns are held at once, about 50 bytes a pixel, so that this many take some 12 MiB, within
// what a footer may take. Real detectors have a few thousand columns, stitched spectra some
// 100000 pixels.
constexpr std::size_t kMaxRegionPixels = std::size_t{1} << 18;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kXmlSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kXmlSpace) - first + 1);
}

// The whole text as one number, nothing before or after it but XML white space.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    text = trimmed(text);
    Number value{};
    if (text.empty()) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Whole decimal numbers without a sign that fit in 64 bits; anything else is no number.
std::optional<std::uint64_t> unsignedAttribute(pugi::xml_node node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    return attribute ? numberOf<std::uint64_t>(attribute.value()) : std::nullopt;
}

// Names are compared without a namespace prefix: the footer binds default namespaces, but a
// writer may as well bind prefixes.
bool isNamed(pugi::xml_node node, std::string_view localName) {
    const std::string_view name = node.name();
    const std::size_t colon = name.rfind(':');
    return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == localName;
}

pugi::xml_node childNamed(pugi::xml_node parent, std::string_view localName) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && isNamed(child, localName)) {
            return child;
        }
    }
    return {};
}

pugi::xml_node dataBlock(pugi::xml_node parent, std::string_view type) {
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && isNamed(child, "DataBlock") &&
            std::string_view(child.attribute("type").value()) == type) {
            return child;
        }
    }
    return {};
}

std::optional<SampleType> pixelFormatType(std::string_view format) {
    if (format == "MonochromeUnsigned16") {
        return SampleType::UInt16;
    }
    if (format == "MonochromeUnsigned32") {
        return SampleType::UInt32;
    }
    if (format == "MonochromeFloating32") {
        return SampleType::Float32;
    }
    return std::nullopt;
}

struct FrameGeometry {
    SampleType type = SampleType::UInt16;
    std::size_t frames = 0;
    std::size_t stride = 0;
};

std::optional<FrameGeometry> frameGeometry(pugi::xml_node frame) {
    const auto type = pixelFormatType(frame.attribute("pixelFormat").value());
    const auto count = unsignedAttribute(frame, "count");
    // Without per-frame metadata the stride equals the size and may be left out.
    const auto stride = unsignedAttribute(frame, frame.attribute("stride") ? "stride" : "size");
    if (!type || !count || !stride || *stride > kMaxFrameStride) {
        return std::nullopt;
    }
    return FrameGeometry{*type, static_cast<std::size_t>(*count),
                         static_cast<std::size_t>(*stride)};
}

// A region's layout, its samples starting `offset` bytes into the frame; nothing when it has no
// pixels or does not fit in the frame before its stride, or its pixels would run into the next
// frame. A region without a height (or 0) has one row.
std::optional<SampleLayout> regionLayout(pugi::xml_node region, const FrameGeometry& frame,
                                         std::size_t offset) {
    const auto width = unsignedAttribute(region, "width");
    const auto height =
        region.attribute("height") ? unsignedAttribute(region, "height") : std::uint64_t{1};
    const std::size_t sampleBytes = sampleWidth(frame.type);
    if (!width || !height || *width == 0 || offset > frame.stride) {
        return std::nullopt;
    }
    // Both checked against the room left, so that no product can overflow.
    const std::uint64_t room = (frame.stride - offset) / sampleBytes;
    const std::uint64_t rows = std::max<std::uint64_t>(*height, 1);
    if (*width > room || rows > room / *width) {
        return std::nullopt;
    }
    SampleLayout layout;
    layout.type = frame.type;
    layout.pixels = static_cast<std::size_t>(*width);
    layout.rows = static_cast<std::size_t>(rows);
    layout.frames = frame.frames;
    layout.frameStride = frame.stride;
    layout.regionOffset = offset;
    return layout;
}

// An empty list of room for `count` wavelengths, charged to the thread's memory limit: a footer
// may list millions of them in its text.
std::optional<std::vector<double>> chargedWavelengths(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(double) ||
        !chargeXmlMemory(count * sizeof(double))) {
        return std::nullopt;
    }
    std::vector<double> values;
    values.reserve(count);
    return values;
}

std::optional<std::vector<double>> commaSeparatedWavelengths(std::string_view text) {
    if (trimmed(text).empty()) {
        return std::nullopt;
    }
    auto room =
        chargedWavelengths(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
    if (!room) {
        return std::nullopt;
    }
    std::vector<double>& values = *room;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const auto value = numberOf<double>(text.substr(start, comma - start));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        if (comma == std::string_view::npos) {
            return room;
        }
        start = comma + 1;
    }
}

std::size_t wordCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t start = text.find_first_not_of(kXmlSpace); start != std::string_view::npos;
         start = text.find_first_not_of(kXmlSpace, text.find_first_of(kXmlSpace, start))) {
        ++count;
    }
    return count;
}

// White-space-separated "wavelength,error" pairs; the error is checked but not kept.
std::optional<std::vector<double>> wavelengthsOfPairs(std::string_view text) {
    auto room = chargedWavelengths(wordCount(text));
    if (!room) {
        return std::nullopt;
    }
    std::vector<double>& values = *room;
    for (std::size_t start = text.find_first_not_of(kXmlSpace); start != std::string_view::npos;) {
        const std::size_t end = text.find_first_of(kXmlSpace, start);
        const std::string_view pair = text.substr(start, end - start);
        const std::size_t comma = pair.find(',');
        const auto wavelength = numberOf<double>(pair.substr(0, comma));
        if (comma == std::string_view::npos || !wavelength ||
            !numberOf<double>(pair.substr(comma + 1))) {
            return std::nullopt;
        }
        values.push_back(*wavelength);
        start = text.find_first_not_of(kXmlSpace, end);
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return room;
}

std::optional<std::vector<double>> listedWavelengths(pugi::xml_node mapping) {
    if (const pugi::xml_node list = childNamed(mapping, "Wavelength")) {
        return commaSeparatedWavelengths(list.text().get());
    }
    if (const pugi::xml_node list = childNamed(mapping, "WavelengthError")) {
        return wavelengthsOfPairs(list.text().get());
    }
    return std::nullopt;
}

bool listsId(std::string_view ids, std::string_view id) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = ids.find(',', start);
        if (trimmed(ids.substr(start, comma - start)) == id) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        start = comma + 1;
    }
}

// The SensorMapping among the ids of the region's `calibrations` list; a null node when there is
// none, as in stitched spectra.
pugi::xml_node sensorMappingOf(pugi::xml_node calibrations, pugi::xml_node region) {
    const std::string_view ids = region.attribute("calibrations").value();
    for (const pugi::xml_node child : calibrations.children()) {
        const std::string_view id = trimmed(child.attribute("id").value());
        if (child.type() == pugi::node_element && isNamed(child, "SensorMapping") && !id.empty() &&
            listsId(ids, id)) {
            return child;
        }
    }
    return {};
}

// The sensor columns a region covers: its first column (from 0) and how many make one pixel.
struct SensorColumns {
    std::uint64_t first = 0;
    std::uint64_t binning = 1;
};

std::optional<SensorColumns> sensorColumns(pugi::xml_node mapping) {
    const auto first = unsignedAttribute(mapping, "x");
    const auto binning = unsignedAttribute(mapping, "xBinning");
    if (!first || !binning || *binning == 0) {
        return std::nullopt;
    }
    return SensorColumns{*first, *binning};
}

// Where a region lies on the sensor; nothing when its mapping is missing or incomplete.
std::optional<SensorPlacement> sensorPlacement(pugi::xml_node mapping) {
    const auto columns = mapping ? sensorColumns(mapping) : std::nullopt;
    const auto y = unsignedAttribute(mapping, "y");
    const auto yBinning = unsignedAttribute(mapping, "yBinning");
    if (!columns || !y || !yBinning || *yBinning == 0) {
        return std::nullopt;
    }
    return SensorPlacement{columns->first, *y, columns->binning, *yBinning};
}

// True when the list holds every column that a pixel centre of the region touches: the last
// pixel's centre lies at first + (width - 1) * binning + (binning - 1) / 2, and an even binning
// also needs the column after it. Checked without overflow for any numbers.
bool listCovers(std::size_t listed, std::uint64_t width, const SensorColumns& columns) {
    if (listed == 0 || columns.first > listed - 1) {
        return false;
    }
    const std::uint64_t room = listed - 1 - columns.first;
    if (width - 1 > room / columns.binning) {
        return false;
    }
    return columns.binning / 2 <= room - (width - 1) * columns.binning;
}

std::optional<std::vector<double>> wavelengthsAtCentres(const std::vector<double>& listed,
                                                        std::uint64_t width,
                                                        const SensorColumns& columns) {
    auto room = chargedWavelengths(static_cast<std::size_t>(width));
    if (!room) {
        return std::nullopt;
    }
    std::vector<double>& wavelengths = *room;
    wavelengths.resize(static_cast<std::size_t>(width));
    for (std::uint64_t j = 0; j < width; ++j) {
        // Twice the centre column, to keep the half of an even binning in whole numbers.
        const std::uint64_t twiceCentre =
            2 * (columns.first + j * columns.binning) + columns.binning - 1;
        const std::size_t below = static_cast<std::size_t>(twiceCentre / 2);
        if (twiceCentre % 2 == 0) {
            wavelengths[j] = listed[below];
        } else {
            // Halfway between two columns: their mean, in extended precision so that only the
            // final rounding to a double remains.
            const long double sum = static_cast<long double>(listed[below]) + listed[below + 1];
            wavelengths[j] = static_cast<double>(sum / 2.0L);
        }
    }
    return room;
}

// The list holds one wavelength per sensor column; a stitched spectrum instead holds one per
// stored pixel. A region that names a malformed sensor mapping has no usable wavelengths.
std::optional<std::vector<double>> pixelWavelengths(const std::vector<double>& listed,
                                                    std::uint64_t width,
                                                    pugi::xml_node sensorMapping) {
    if (sensorMapping) {
        const auto columns = sensorColumns(sensorMapping);
        if (!columns) {
            return std::nullopt;
        }
        if (listCovers(listed.size(), width, *columns)) {
            return wavelengthsAtCentres(listed, width, *columns);
        }
    }
    if (listed.size() == width) {
        auto copy = chargedWavelengths(listed.size());
        if (copy) {
            copy->assign(listed.begin(), listed.end());
        }
        return copy;
    }
    return std::nullopt;
}

// The camera's exposure setting: .../Camera/ShutterTiming/ExposureTime, in milliseconds.
std::optional<double> exposureMilliseconds(pugi::xml_node root) {
    const pugi::xml_node time = root.find_node([](pugi::xml_node node) {
        return isNamed(node, "ExposureTime") && isNamed(node.parent(), "ShutterTiming") &&
               isNamed(node.parent().parent(), "Camera");
    });
    return time ? numberOf<double>(time.text().get()) : std::nullopt;
}

// The sensor's temperature, .../Camera/Sensor/Temperature/SetPoint or Reading.
std::optional<double> sensorTemperature(pugi::xml_node root, std::string_view which) {
    const pugi::xml_node value = root.find_node([which](pugi::xml_node node) {
        return isNamed(node, which) && isNamed(node.parent(), "Temperature") &&
               isNamed(node.parent().parent(), "Sensor");
    });
    return value ? numberOf<double>(value.text().get()) : std::nullopt;
}

// When the acquisition software made the file: the creation time of its history's origin.
std::string creationTime(pugi::xml_node root) {
    const pugi::xml_node origin = root.find_node(
        [](pugi::xml_node node) { return isNamed(node, "Origin") && node.attribute("created"); });
    return origin.attribute("created").value();
}

bool footerInside(const SpeHeader& header, std::uint64_t fileSize) {
    return header.xml_offset >= kSpeHeaderSize && header.xml_offset < fileSize;
}

// Every region of the frame in storage order, each after the one before, as far as they can be
// described; `complete` tells whether that was all of them.
struct RegionList {
    std::vector<SpeRegion> regions;
    bool complete = true;
};

RegionList regionsOf(pugi::xml_node frame, const FrameGeometry& geometry,
                     pugi::xml_node calibrations, const std::vector<double>& listed) {
    RegionList list;
    std::size_t offset = 0;
    std::size_t pixels = 0;
    for (const pugi::xml_node region : frame.children()) {
        if (region.type() != pugi::node_element || !isNamed(region, "DataBlock") ||
            std::string_view(region.attribute("type").value()) != "Region") {
            continue;
        }
        auto layout = regionLayout(region, geometry, offset);
        if (layout) {
            pixels += std::min(layout->pixels, kMaxRegionPixels + 1);
            if (pixels > kMaxRegionPixels) {
                layout.reset();
            }
        }
        const pugi::xml_node mapping = sensorMappingOf(calibrations, region);
        auto wavelengths =
            layout ? pixelWavelengths(listed, layout->pixels, mapping) : std::nullopt;
        if (!wavelengths) {
            list.complete = false;
            return list;
        }
        offset = layout->regionOffset + layout->rows * layout->rowBytes();
        list.regions.push_back({*layout, std::move(*wavelengths), sensorPlacement(mapping)});
    }
    return list;
}

// No camera writes more than a handful of items after a frame; a list longer than this is
// damage, and keeps the description of every frame small.
constexpr std::size_t kMaxFrameMetaItems = 64;

struct FrameMetaTypeName {
    std::string_view name;
    FrameMetaType type;
    std::uint64_t bitDepth;
};

constexpr FrameMetaTypeName kFrameMetaTypes[] = {
    {"Int8", FrameMetaType::SignedInteger, 8},      {"Int16", FrameMetaType::SignedInteger, 16},
    {"Int32", FrameMetaType::SignedInteger, 32},    {"Int64", FrameMetaType::SignedInteger, 64},
    {"UInt8", FrameMetaType::UnsignedInteger, 8},   {"UInt16", FrameMetaType::UnsignedInteger, 16},
    {"UInt32", FrameMetaType::UnsignedInteger, 32}, {"UInt64", FrameMetaType::UnsignedInteger, 64},
    {"Single", FrameMetaType::FloatingPoint, 32},   {"Float", FrameMetaType::FloatingPoint, 32},
    {"Double", FrameMetaType::FloatingPoint, 64},
};

const FrameMetaTypeName* frameMetaTypeNamed(std::string_view name) {
    for (const FrameMetaTypeName& known : kFrameMetaTypes) {
        if (known.name == trimmed(name)) {
            return &known;
        }
    }
    return nullptr;
}

// Ticks per second of a time stamp: a positive whole number, else none (the ticks stand alone).
std::optional<std::uint64_t> ticksPerSecond(pugi::xml_node item) {
    const auto resolution = unsignedAttribute(item, "resolution");
    return resolution && *resolution != 0 ? resolution : std::nullopt;
}

// One item placed `offset` bytes into the frame; its type and bit depth must agree.
std::variant<FrameMetaItem, FrameMetaFault> frameMetaItem(pugi::xml_node item, std::size_t offset) {
    const pugi::xml_attribute typeName = item.attribute("type");
    const auto bitDepth = unsignedAttribute(item, "bitDepth");
    if (!typeName || !item.attribute("bitDepth")) {
        return FrameMetaFault::MissingAttribute;
    }
    const FrameMetaTypeName* known = frameMetaTypeNamed(typeName.value());
    if (known == nullptr) {
        return FrameMetaFault::UnknownType;
    }
    if (!bitDepth || *bitDepth != known->bitDepth) {
        return FrameMetaFault::BadBitDepth;
    }
    const std::string_view name = item.name();
    FrameMetaItem described;
    described.element = std::string(name.substr(name.rfind(':') + 1));
    const pugi::xml_attribute event =
        item.attribute("event") ? item.attribute("event") : item.attribute("component");
    described.event = std::string(trimmed(event.value()));
    described.type = known->type;
    described.bytes = static_cast<std::size_t>(known->bitDepth / 8);
    described.offset = offset;
    if (described.isTime()) {
        described.ticksPerSecond = ticksPerSecond(item);
    }
    return described;
}

// The end of the last region's samples in the frame.
std::size_t samplesEnd(const std::vector<SpeRegion>& regions) {
    std::size_t end = 0;
    for (const SpeRegion& region : regions) {
        const SampleLayout& layout = region.layout;
        end = std::max(end, layout.regionOffset + layout.rows * layout.rowBytes());
    }
    return end;
}

// The items of the metadata block, placed one after the other from the end of the frame's
// samples (its `size`); they must end by the next frame (its stride).
FrameMetaFormat placedItems(pugi::xml_node block, pugi::xml_node frame,
                            const std::vector<SpeRegion>& regions) {
    const auto size = unsignedAttribute(frame, "size");
    if (!size) {
        return {{}, FrameMetaFault::MissingAttribute};
    }
    const std::size_t stride = regions.front().layout.frameStride;
    if (*size > stride || *size < samplesEnd(regions)) {
        return {{}, FrameMetaFault::BeyondFrame};
    }
    FrameMetaFormat format;
    std::size_t offset = static_cast<std::size_t>(*size);
    for (const pugi::xml_node item : block.children()) {
        if (item.type() != pugi::node_element) {
            continue;
        }
        if (format.items.size() == kMaxFrameMetaItems) {
            return {{}, FrameMetaFault::TooManyItems};
        }
        auto described = frameMetaItem(item, offset);
        if (const auto* fault = std::get_if<FrameMetaFault>(&described)) {
            return {{}, *fault};
        }
        format.items.push_back(std::move(std::get<FrameMetaItem>(described)));
        offset += format.items.back().bytes;
        if (offset > stride) {
            return {{}, FrameMetaFault::BeyondFrame};
        }
    }
    return format;
}

// The metadata after each frame, as the frame's `metaFormat` names its block; none where the
// frame names none.
std::optional<FrameMetaFormat> frameMetaFormat(pugi::xml_node root, pugi::xml_node frame,
                                               const std::vector<SpeRegion>& regions) {
    const std::string_view id = trimmed(frame.attribute("metaFormat").value());
    if (id.empty()) {
        return std::nullopt;
    }
    for (const pugi::xml_node block : childNamed(root, "MetaFormat").children()) {
        if (block.type() == pugi::node_element && isNamed(block, "MetaBlock") &&
            trimmed(block.attribute("id").value()) == id) {
            return placedItems(block, frame, regions);
        }
    }
    return FrameMetaFormat{{}, FrameMetaFault::MissingDescription};
}

}  // namespace

bool announcesFooter(const SpeHeader& header) {
    return header.file_header_ver >= 3.0f;  // false for a NaN version too
}

std::optional<SpeFooter> parseSpeFooter(std::string xml) {
    if (xml.size() > kMaxFooterBytes) {
        return std::nullopt;
    }
    // The text, the tree pugixml builds from it and the wavelengths listed in it together take
    // at most kMaxFooterBytes. The tree of a real footer is a small part of its text.
    XmlMemoryLimit limit(kMaxFooterBytes - xml.size());
    pugi::xml_document document;
    if (!document.load_buffer_inplace(xml.data(), xml.size())) {
        return std::nullopt;
    }
    const pugi::xml_node root = document.document_element();
    const pugi::xml_node frame = dataBlock(childNamed(root, "DataFormat"), "Frame");
    const auto geometry = isNamed(root, "SpeFormat") ? frameGeometry(frame) : std::nullopt;
    if (!geometry) {
        return std::nullopt;
    }
    const pugi::xml_node calibrations = childNamed(root, "Calibrations");
    const pugi::xml_node mapping = childNamed(calibrations, "WavelengthMapping");
    const auto listed = listedWavelengths(mapping);
    if (!listed) {
        return std::nullopt;
    }
    RegionList regions = regionsOf(frame, *geometry, calibrations, *listed);
    // The first region decides whether the footer can be used at all.
    if (regions.regions.empty()) {
        return std::nullopt;
    }
    SpeFooter footer;
    footer.regions = std::move(regions.regions);
    footer.everyRegionDescribed = regions.complete;
    if (const pugi::xml_attribute laser = mapping.attribute("laserLine")) {
        footer.laserLine = numberOf<double>(laser.value());
    }
    footer.exposureMilliseconds = exposureMilliseconds(root);
    footer.firstListedWavelength = listed->front();
    footer.lastListedWavelength = listed->back();
    footer.temperatureSetPoint = sensorTemperature(root, "SetPoint");
    footer.temperatureReading = sensorTemperature(root, "Reading");
    footer.created = creationTime(root);
    footer.frameMetadata = frameMetaFormat(root, frame, footer.regions);
    return footer;
}

SpeFooterRead readSpeFooter(const ByteSource& source, const SpeHeader& header) {
    SpeFooterRead read;
    // Older files cost nothing here: nothing is read of them.
    if (!announcesFooter(header)) {
        return read;
    }
    const std::uint64_t size = source.size();
    if (!footerInside(header, size)) {
        return read;
    }
    const std::uint64_t offset = header.xml_offset;
    read.maxSampleBytes = static_cast<std::size_t>(offset - kSpeHeaderSize);
    if (size - offset <= kMaxFooterBytes) {
        read.footer = parseSpeFooter(readBytesAt(source, offset, size - offset));
    }
    return read;
}

}  // namespace quenlix
