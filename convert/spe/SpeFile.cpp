/*
 * Checks the header first, so that a file refused for it costs no footer parse.
 */
#include "spe/SpeFile.h"

#include <utility>

namespace quenlix {

std::variant<SpeFileStart, Failure> readSpeFileStart(const ByteSource& input) {
    const HeaderRead read = readSpeHeader(input);
    if (!identifierOk(read) || read.bytesRead < kSpeHeaderSize ||
        read.header.polynom_order > kMaxCalibrationOrder) {
        return Failure::WrongFormat;
    }
    SpeFooterRead end = readSpeFooter(input, read.header);
    // A null footer passes: only a usable one with undescribed regions is refused.
    if (end.usable() != nullptr && !end.usable()->everyRegionDescribed) {
        return Failure::WrongFormat;
    }
    return SpeFileStart{read.header, std::move(end)};
}

}  // namespace quenlix
