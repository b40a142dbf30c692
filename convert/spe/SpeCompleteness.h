#pragma once

#include <cstddef>

#include "platform/ByteSource.h"
#include "spe/SampleLayout.h"

namespace quenlix {

// The bytes after the header up to the end of the last run `layout` announces (saturating, so
// that a header's absurd frame count cannot wrap around); 0 for a layout without samples.
std::size_t announcedSampleBytes(const SampleLayout& layout);

// Whether a file that is being written has all its bytes: the whole header, and as many sample
// bytes as its layout announces; for a file of version 3.0 and later, also a footer inside the
// file that can be read whole, and before it the sample bytes every region of the footer
// announces. A file whose whole header lacks the identifier is no SPE file that more bytes could
// complete: it counts as complete, and its conversion says what is wrong with it. A larger file
// than announced is complete too, as the conversion reads only what the layout addresses.
bool speFileComplete(const ByteSource& input);

}  // namespace quenlix
