// Fuzz target: the bytes of an SPE file through the whole per-file conversion (header read,
// identifier check, a version-3 XML footer, samples, the table for every x unit) into memory,
// through convertSpe(), the same function the batch runs on each opened input.
//
// Besides the sanitizers' checks, the table is checked against what the bytes allow: the
// verdict (table, wrong format, fault), a table per region, the line structure, the runs (rows
// of frames) kept, the empty cells for missing samples, the intensity scale and every integer
// cell's exact text.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "MemoryScratch.h"
#include "batch/SpeConversion.h"
#include "batch/Workspace.h"
#include "spe/SpeFooter.h"
#include "spe/XmlMemory.h"
#include "table/TableFormat.h"

using namespace quenlix;

namespace {

constexpr std::size_t kHeader = 4100;

template <typename T>
T field(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= size) {
        std::memcpy(&value, data + offset, sizeof(T));
    }
    return value;
}

// Where the samples of one table lie and how many runs (rows of frames) it keeps.
struct ExpectedRegion {
    SampleType type = SampleType::Int32;
    std::size_t width = 4;
    std::size_t pixels = 0;  // the table's rows
    std::size_t rows = 1;    // rows per frame
    std::size_t stride = 0;  // bytes from one frame to the next
    std::size_t offset = 0;  // bytes from a frame's start to the region's
    std::size_t runs = 0;    // runs that keep a column
    std::size_t sampleEnd = 0;
};

// Where the samples lie and how many there are. For files before version 3 read here from the
// header, independently of the core. A version-3 footer is parsed with the core's parseSpeFooter
// (its own tests check the parse); the tables are then checked against the layout it describes.
struct Expected {
    bool wrongFormat = false;
    std::vector<ExpectedRegion> regions;
    double laserLine = 0.0;
    // No footer's wavelengths and every coefficient of the header's polynomial zero: under
    // wavelengths the x column holds the detector's pixel numbers.
    bool uncalibrated = false;
};

// Byte position of run r's first sample, counted from the first sample byte.
std::size_t runStart(const ExpectedRegion& e, std::size_t run) {
    return run / e.rows * e.stride + e.offset + run % e.rows * e.pixels * e.width;
}

// Runs whose first sample lies in the bytes before sampleEnd, worked out from the last frame
// that starts a row in them.
std::size_t runsHeld(const ExpectedRegion& e, std::size_t announced) {
    const std::size_t sampleBytes = e.sampleEnd > kHeader ? e.sampleEnd - kHeader : 0;
    if (sampleBytes < e.offset + e.width || announced == 0) {
        return 0;
    }
    const std::size_t room = sampleBytes - e.offset - e.width;
    const std::size_t lastFrame = room / e.stride;
    const std::size_t lastRow =
        std::min(e.rows - 1, (room - lastFrame * e.stride) / (e.pixels * e.width));
    return std::min(announced, lastFrame * e.rows + lastRow + 1);
}

Expected expectedOf(const std::uint8_t* data, std::size_t size) {
    Expected e;
    e.wrongFormat = size < kHeader || field<std::int32_t>(data, size, 2996) != 0x01234567 ||
                    field<std::uint8_t>(data, size, 3101) > 5;
    ExpectedRegion header;
    header.type = sampleType(field<std::int16_t>(data, size, 108));
    header.pixels = field<std::uint16_t>(data, size, 42);
    header.rows = std::max<std::size_t>(field<std::uint16_t>(data, size, 656), 1);
    std::size_t frames = field<std::uint32_t>(data, size, 1446);
    e.laserLine = field<double>(data, size, 3311);
    header.sampleEnd = size;

    const std::uint64_t footerAt = field<std::uint64_t>(data, size, 678);
    if (field<float>(data, size, 1992) >= 3.0f && footerAt >= kHeader && footerAt < size) {
        header.sampleEnd = static_cast<std::size_t>(footerAt);
        const std::size_t footerSize = size - header.sampleEnd;
        // What the footer's tree and wavelengths took, counted through the allocation hook,
        // stays within what its text leaves of the footer's limit.
        const XmlMemoryLimit observer(std::numeric_limits<std::size_t>::max());
        const auto footer = footerSize <= kMaxFooterBytes
                                ? parseSpeFooter(std::string(
                                      reinterpret_cast<const char*>(data) + footerAt, footerSize))
                                : std::nullopt;
        FUZZ_CHECK(footerSize > kMaxFooterBytes ||
                   observer.charged() <= kMaxFooterBytes - footerSize);
        if (footer) {
            e.wrongFormat = e.wrongFormat || !footer->everyRegionDescribed;
            e.laserLine = footer->laserLine.value_or(e.laserLine);
            for (const SpeRegion& region : footer->regions) {
                const SampleLayout& layout = region.layout;
                FUZZ_CHECK(region.wavelengths.size() == layout.pixels);
                ExpectedRegion r;
                r.type = layout.type;
                r.width = sampleWidth(layout.type);
                r.pixels = layout.pixels;
                r.rows = layout.rows;
                r.stride = layout.frameStride;
                r.offset = layout.regionOffset;
                r.sampleEnd = header.sampleEnd;
                // Each region starts where the one before ends and stays in its frame.
                FUZZ_CHECK(r.offset == (e.regions.empty()
                                            ? 0
                                            : e.regions.back().offset +
                                                  e.regions.back().rows * e.regions.back().pixels *
                                                      e.regions.back().width));
                FUZZ_CHECK(r.pixels >= 1 && r.rows >= 1);
                FUZZ_CHECK(r.offset + r.rows * r.pixels * r.width <= r.stride);
                r.runs =
                    runsHeld(r, layout.frames > std::numeric_limits<std::size_t>::max() / r.rows
                                    ? std::numeric_limits<std::size_t>::max()
                                    : layout.frames * r.rows);
                e.regions.push_back(r);
            }
            return e;
        }
    }
    const std::size_t order = std::min<std::size_t>(field<std::uint8_t>(data, size, 3101), 5);
    e.uncalibrated = true;
    for (std::size_t k = 0; k <= order; ++k) {
        e.uncalibrated = e.uncalibrated && field<double>(data, size, 3263 + 8 * k) == 0.0;
    }
    header.width = sampleWidth(header.type);
    if (header.pixels == 0) {
        header.rows = 1;
        header.runs = frames & 0xFFFF;  // no rows: one heading per frame of the low 16 bits
    } else {
        header.stride = header.rows * header.pixels * header.width;
        header.runs = runsHeld(header, frames * header.rows);
    }
    e.regions.push_back(header);
    return e;
}

bool sampleHeld(const ExpectedRegion& e, std::size_t run, std::size_t pixel) {
    return kHeader + runStart(e, run) + pixel * e.width + e.width <= e.sampleEnd;
}

double sampleAt(const ExpectedRegion& e, const std::uint8_t* data, std::size_t size,
                std::size_t run, std::size_t pixel) {
    const std::size_t at = kHeader + runStart(e, run) + pixel * e.width;
    switch (e.type) {
        case SampleType::Float32:
            return field<float>(data, size, at);
        case SampleType::Int16:
            return field<std::int16_t>(data, size, at);
        case SampleType::UInt16:
            return field<std::uint16_t>(data, size, at);
        case SampleType::UInt32:
            return field<std::uint32_t>(data, size, at);
        case SampleType::Int32:
            break;
    }
    return field<std::int32_t>(data, size, at);
}

// The exact text of an integer sample: the value, or the value / 1000, with three decimals.
std::string integerCell(std::int64_t value, bool thousands) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text = negative ? "-" : "";
    if (thousands) {
        const std::string fraction = std::to_string(magnitude % 1000);
        text += std::to_string(magnitude / 1000) + "." + std::string(3 - fraction.size(), '0') +
                fraction;
    } else {
        text += std::to_string(magnitude) + ".000";
    }
    return text;
}

bool isNumberText(const std::string& text) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i == digitsFrom || i + 4 > text.size() || text[i] != '.') {
        return false;
    }
    for (std::size_t k = i + 1; k < i + 4; ++k) {
        if (text[k] < '0' || text[k] > '9') {
            return false;
        }
    }
    // Three decimals, then at most a scientific exponent.
    return i + 4 == text.size() || text.compare(i + 4, 2, "E+") == 0;
}

// The table's text with each row's x cell taken out (the three header lines stay).
std::string withoutXCells(const std::string& table) {
    std::string kept;
    std::string_view rest = table;
    for (int line = 0; !rest.empty(); ++line) {
        const std::size_t end = rest.find("\r\n");
        std::string_view piece = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        if (line >= 3) {
            const std::size_t tab = piece.find('\t');
            piece.remove_prefix(tab == std::string_view::npos ? piece.size() : tab);
        }
        kept += piece;
        kept += "\r\n";
    }
    return kept;
}

// Cuts the next piece off the front of `text`, up to a separator or the end.
std::string_view nextPiece(std::string_view& text, std::string_view separator) {
    const std::size_t end = text.find(separator);
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + separator.size());
    return piece;
}

const char* expectedXLabel(XUnit unit, bool uncalibrated) {
    if (unit == XUnit::Wavelength && uncalibrated) {
        return "x-data = Pixel            ";
    }
    switch (unit) {
        case XUnit::Wavelength:
            return "x-data = Wavelength  [nm] ";
        case XUnit::Wavenumber:
            return "x-data = Wavenumber [/cm] ";
        case XUnit::RamanShift:
            return "x-data = Raman shift[/cm] ";
        case XUnit::None:
            break;
    }
    return "";
}

void checkTable(const std::string& table, XUnit unit, bool uncalibrated, const ExpectedRegion& e,
                const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(table.size() >= 2 && table.compare(table.size() - 2, 2, "\r\n") == 0);
    // Every line ends in CR LF, and there is no CR or LF anywhere else.
    std::size_t lineEnds = 0;
    for (std::size_t at = 0; (at = table.find_first_of("\r\n", at)) != std::string::npos; at += 2) {
        FUZZ_CHECK(table.compare(at, 2, "\r\n") == 0);
        ++lineEnds;
    }
    FUZZ_CHECK(lineEnds == 3 + e.pixels);

    std::string_view rest = table;
    FUZZ_CHECK(nextPiece(rest, "\r\n") == "fuzz.spe Calib from fuzz.spe History Cosm");

    bool thousands = false;
    for (std::size_t j = 0; j < e.pixels && sampleHeld(e, 0, j); ++j) {
        const double v = sampleAt(e, data, size, 0, j);
        thousands = thousands || (std::isfinite(v) && v > 1100.0);
    }
    const std::string line2Start = std::string(expectedXLabel(unit, uncalibrated)) +
                                   "y-data = Intensity[" + (thousands ? "kcounts / " : "counts / ");
    const std::string_view line2 = nextPiece(rest, "\r\n");
    FUZZ_CHECK(line2.substr(0, line2Start.size()) == line2Start);
    FUZZ_CHECK(line2.size() >= line2Start.size() + 2 && line2.substr(line2.size() - 2) == "s]");

    std::string headings = "cm";
    for (std::size_t k = 1; k <= e.runs; ++k) {
        headings += "\tint" + std::to_string(k);
    }
    FUZZ_CHECK(nextPiece(rest, "\r\n") == headings);

    for (std::size_t j = 0; j < e.pixels; ++j) {
        std::string_view row = nextPiece(rest, "\r\n");
        FUZZ_CHECK(static_cast<std::size_t>(std::count(row.begin(), row.end(), '\t')) == e.runs);
        const std::string x(nextPiece(row, "\t"));
        FUZZ_CHECK(!x.empty() && isNumberText(x));  // never NAN or INF
        for (std::size_t r = 0; r < e.runs; ++r) {
            const std::string cell(nextPiece(row, "\t"));
            if (!sampleHeld(e, r, j)) {
                FUZZ_CHECK(cell.empty());
                continue;
            }
            const double v = sampleAt(e, data, size, r, j);
            if (e.type != SampleType::Float32) {
                FUZZ_CHECK(cell == integerCell(static_cast<std::int64_t>(v), thousands));
            } else if (std::isnan(v)) {
                FUZZ_CHECK(cell == "NAN");
            } else if (std::isinf(v)) {
                FUZZ_CHECK(cell == (v < 0 ? "-INF" : "INF"));
            } else {
                FUZZ_CHECK(isNumberText(cell));
                FUZZ_CHECK(std::signbit(v) == (cell[0] == '-'));
                const long double printed = std::strtold(cell.c_str(), nullptr);
                const long double exact = thousands ? v / 1000.0L : v;
                // 18 significant digits, or 4 in scientific notation (from 2^120 on).
                const long double relative = cell.find('E') == std::string::npos ? 1e-15L : 5e-4L;
                FUZZ_CHECK(std::fabs(printed - exact) <= 0.0005L + std::fabs(exact) * relative);
            }
        }
    }
    FUZZ_CHECK(rest.empty());
}

// The other table formats of a file the text table converts: CSV is the text table with commas
// for its TABs (the name and the labels hold none), and every format read a band of rows (JCAMP-DX:
// a run) at a time gives the bytes of the samples held whole.
void checkOtherFormats(const MemorySource& input, const StringTables& text) {
    for (const TableFormat format :
         {TableFormat::Csv, TableFormat::CsvGerman, TableFormat::Jcamp}) {
        StringTables whole;
        FUZZ_CHECK(!convertSpe(input, {"fuzz", ".spe", format}, XUnit::Wavelength, whole));
        Workspace workspace;
        Banding banded;
        banded.sampleBudget = 24;
        StringTables bandedTables;
        FUZZ_CHECK(!convertSpe(input, {"fuzz", ".spe", format}, XUnit::Wavelength, bandedTables, 0,
                               nullptr, workspace, banded));
        FUZZ_CHECK(whole.tables.size() == text.tables.size());
        FUZZ_CHECK(bandedTables.tables.size() == whole.tables.size());
        for (std::size_t k = 0; k < whole.tables.size(); ++k) {
            FUZZ_CHECK(bandedTables.tables[k].text == whole.tables[k].text);
            if (format == TableFormat::Csv) {
                std::string commas = text.tables[k].text;
                std::replace(commas.begin(), commas.end(), '\t', ',');
                FUZZ_CHECK(whole.tables[k].text == commas);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* original, std::size_t size) {
    // Every stored pixel is a table row whatever the file holds (65535 rows from a 4100-byte
    // file), and rows cost time, not coverage: keep xdim below 4096 so the fuzzer stays fast.
    // The full range is a row of the tests' bad-input table (65535 x 65535 over 10 bytes).
    std::vector<std::uint8_t> bytes(original, original + size);
    if (size >= 44) {
        bytes[43] &= 0x0F;
    }
    const std::uint8_t* data = bytes.data();

    const MemorySource input(bytes);
    const Expected e = expectedOf(data, size);

    std::optional<std::string> wavelengthResult;
    bool wavelengthFaulted = false;
    for (const XUnit unit :
         {XUnit::None, XUnit::Wavelength, XUnit::Wavenumber, XUnit::RamanShift}) {
        StringTables tables;
        const std::optional<Failure> failure = convertSpe(input, {"fuzz", ".spe"}, unit, tables);
        const bool faulted = failure && isFloatingPointFault(*failure);
        if (!failure) {
            FUZZ_CHECK(!e.wrongFormat);
            FUZZ_CHECK(tables.tables.size() == e.regions.size());
            for (std::size_t k = 0; k < e.regions.size(); ++k) {
                checkTable(tables.tables[k].text, unit, e.uncalibrated, e.regions[k], data, size);
            }
        } else {
            // Every table in memory can be made: the wrong format or a fault is all there is.
            FUZZ_CHECK(*failure == Failure::WrongFormat ? e.wrongFormat
                                                        : faulted && !e.wrongFormat);
            FUZZ_CHECK(tables.tables.empty());  // nothing written before the failure
        }
        const bool wavelength = unit == XUnit::None || unit == XUnit::Wavelength;
        if (wavelength) {
            // No unit and "wavelength" compute the same x column; only line 2's label differs.
            // Without a calibration "wavelength" gives pixel numbers instead, and only the
            // intensities are compared.
            std::string rows = failure ? failureText(*failure) : std::string();
            if (!failure) {
                for (const StringSink& table : tables.tables) {
                    const std::size_t line2 = table.text.find("\r\n") + 2;
                    const std::string text = table.text.substr(0, line2) +
                                             table.text.substr(line2 + std::strlen(expectedXLabel(
                                                                           unit, e.uncalibrated)));
                    rows += e.uncalibrated ? withoutXCells(text) : text;
                }
            }
            if (!wavelengthResult) {
                wavelengthResult = rows;
                wavelengthFaulted = faulted;
            }
            FUZZ_CHECK(rows == *wavelengthResult);
        } else if (unit == XUnit::RamanShift && !failure) {
            // A Raman shift needs a laser line that is a number (as soon as there is a row).
            FUZZ_CHECK(std::isfinite(e.laserLine) || e.regions[0].pixels == 0);
        }
        if (unit == XUnit::Wavelength) {
            // Read a band of rows at a time (a budget of a few samples forces it), straight from
            // the input and through a scratch in memory, the tables are those of the samples held
            // whole, byte for byte.
            quenlix::testing::MemoryScratch::Use use;
            for (const bool scratch : {false, true}) {
                Workspace workspace;
                Banding banded;
                banded.sampleBudget = 24;
                if (scratch) {
                    banded.scratch = quenlix::testing::memoryScratch(use);
                }
                StringTables bandedTables;
                FUZZ_CHECK(convertSpe(input, {"fuzz", ".spe"}, unit, bandedTables, 0, nullptr,
                                      workspace, banded) == failure);
                FUZZ_CHECK(bandedTables.tables.size() == tables.tables.size());
                for (std::size_t k = 0; k < tables.tables.size(); ++k) {
                    FUZZ_CHECK(bandedTables.tables[k].text == tables.tables[k].text);
                }
            }
        }
        if (unit == XUnit::Wavelength && !failure) {
            checkOtherFormats(input, tables);
        }
        if (!wavelength && wavelengthFaulted) {
            // The wavenumber units compute the same wavelengths first: a wavelength that cannot
            // be had cannot give a wavenumber either.
            FUZZ_CHECK(faulted);
        }
    }
    return 0;
}
