#pragma once

#include <variant>

#include "platform/ByteSource.h"

#include "outcome/Failure.h"
#include "spe/SpeFooter.h"
#include "spe/SpeHeader.h"

namespace quenlix {

// The header and, for a newer file, the footer of a file the conversion takes.
struct SpeFileStart {
    SpeHeader header;
    SpeFooterRead end;

    const SpeFooter* footer() const { return end.usable(); }
};

// Reads the header and the footer and checks them as the conversion does, so that what it
// refuses, the file's description and the preview refuse alike: a file without the identifier,
// cut off inside the header, with a calibration order beyond the six stored coefficients, or
// with a footer that describes its first region but not every further one (converting only
// part of it would lose data) is Failure::WrongFormat. The samples start just after the header
// (kSpeHeaderSize).
std::variant<SpeFileStart, Failure> readSpeFileStart(const ByteSource& input);

}  // namespace quenlix
