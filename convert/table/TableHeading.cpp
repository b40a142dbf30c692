#include "table/TableHeading.h"

#include <algorithm>
#include <cstring>

#include "axis/XAxis.h"
#include "table/DecimalDigits.h"
#include "table/FixedFormat.h"

namespace quenlix {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Newer files leave the header's exposure at 0 and keep it, in milliseconds, in the footer.
long double exposureSeconds(const SpeHeader& header, const SpeFooter* footer) {
    if (header.exp_sec == 0.0f && footer != nullptr && footer->exposureMilliseconds) {
        return *footer->exposureMilliseconds / 1000.0L;
    }
    return header.exp_sec;
}

// A full block handed on, as a call of its own: inlined into the heading loop below (its only
// caller here), the block's flushing and growing take the loop's registers, and the headings
// of a kinetic series of one pixel take more instructions (bench/README.md: heading flush).
[[gnu::noinline]] char* flushBlock(TextBlock& block, char* p) {
    return block.flush(p);
}

// "\tint1" to "\tint<runs>": written in place, since a kinetic series of single pixels may have
// millions of runs, one heading each. Ten headings share their text but for the last digit: it is
// made once per ten. Made for each heading, the digits would be most of the making of such a
// table; counted up in a buffer, a byte at a time, the copy after each change would wait for the
// byte to be stored (bench/README.md: heading digits).
//
// A function of its own, with the block's end in a local, so that its counters stay in registers:
// inside the table's function they would be kept in memory, and each heading would wait for them.
[[gnu::noinline]] void writeRunHeadings(std::size_t runs, TextBlock& block) {
    // The longest heading, "\tint" and the 20 digits of a 64-bit count, is copied each time:
    // the block's slack past its full mark holds it.
    constexpr std::size_t kDigitsAt = 4;
    constexpr std::size_t kCopied = kDigitsAt + 20;
    static_assert(kCopied <= TextBlock::kSlack);
    char tens[kCopied] = "\tint";  // and the digits of k / 10, none below 10
    char* p = block.cursor();
    char* full = block.fullAt();
    for (std::size_t k = 1; k <= runs;) {
        const std::size_t length =
            k < 10 ? kDigitsAt
                   : static_cast<std::size_t>(writeUnsignedDigits(tens + kDigitsAt, k / 10) - tens);
        for (std::size_t digit = k % 10; digit < 10 && k <= runs; ++digit, ++k) {
            std::memcpy(p, tens, kCopied);
            p[length] = static_cast<char>('0' + digit);
            p += length + 1;
            if (p >= full) [[unlikely]] {
                p = flushBlock(block, p);
                full = block.fullAt();
            }
        }
    }
    block.setCursor(p);
}

// Microseconds: the cameras' clocks tick in them or finer.
constexpr int kFrameTimeDecimals = 6;

void writeFrameStarts(const std::function<std::optional<double>(std::size_t)>& frameStart,
                      std::size_t runs, std::size_t rowsPerFrame, TextBlock& block) {
    block.append(kFrameTimesLabel);
    char cell[1 + kMaxFixedText];
    cell[0] = '\t';
    char* end = cell + 1;
    for (std::size_t run = 0; run < runs; ++run) {
        // Each frame's time read once, for its first row.
        if (run % rowsPerFrame == 0) {
            const std::optional<double> start = frameStart(run / rowsPerFrame);
            end = start ? writeFixed(cell + 1, *start, 0, kFrameTimeDecimals) : cell + 1;
        }
        block.append(std::string_view(cell, static_cast<std::size_t>(end - cell)));
    }
    block.append(kLineEnd);
}

}  // namespace

// Line 1 must stay one line whose words a reader can find: a line feed, carriage return or
// tab in a file name would split it or make it read as cells, so each control character shows
// as '?'. Every other byte stays as the system gave it, UTF-8 and Latin-1 alike.
std::string nameForLine1(std::string name) {
    std::replace_if(
        name.begin(), name.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        },
        '?');
    return name;
}

const char* xLabel(XUnit unit, bool inPixels) {
    if (inPixels) {
        return "x-data = Pixel            ";  // as wide as the other labels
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

TableHeading tableHeading(const SpeHeader& header, const SpeFooter* footer, const TableNames& names,
                          XUnit unit) {
    return {nameForLine1(names.baseName + names.extension),
            xLabel(unit, xColumnInPixels(header, footer, unit)),
            exposureSeconds(header, footer),
            {},
            IntensityScale::FromFirstRun};
}

std::string unitsLine(const TableHeading& heading, bool thousands) {
    return std::string(heading.xLabel) +
           (thousands ? "y-data = Intensity[kcounts / " : "y-data = Intensity[counts / ") +
           formatFixed(heading.exposureSeconds, 2, 1) + "s]";
}

void writeTableHeading(const TableHeading& heading, bool thousands, std::size_t runs,
                       std::size_t rowsPerFrame, TextBlock& block) {
    block.append(heading.fileName + " Calib from " + heading.fileName + " History Cosm" + kLineEnd);
    block.append(unitsLine(heading, thousands) + kLineEnd);
    block.append("cm");
    writeRunHeadings(runs, block);
    block.append(kLineEnd);
    if (heading.frameStart) {
        writeFrameStarts(heading.frameStart, runs, std::max<std::size_t>(rowsPerFrame, 1), block);
    }
}

}  // namespace quenlix
