#include "ConsoleName.h"

#include <cstdint>
#include <cstdio>

namespace quenlix::cli {

namespace {

// A UTF-8 sequence: its code point and length in bytes, or a length of 0 where the bytes at the
// start are not valid UTF-8 (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a code point beyond U+10FFFF).
struct Utf8Sequence {
    char32_t code = 0;
    std::size_t length = 0;
};

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// What a lead byte starts: the sequence's length, the code point bits it carries and the smallest
// code point that needs that length (anything below is an overlong form); a length of 0 for a
// byte that starts no sequence.
struct LeadByte {
    std::size_t length = 0;
    char32_t bits = 0;
    char32_t smallest = 0;
};

LeadByte leadByte(unsigned char byte) {
    if (byte < 0x80) {
        return {1, byte, 0};
    }
    if ((byte & 0xE0) == 0xC0) {
        return {2, byte & 0x1Fu, 0x80};
    }
    if ((byte & 0xF0) == 0xE0) {
        return {3, byte & 0x0Fu, 0x800};
    }
    if ((byte & 0xF8) == 0xF0) {
        return {4, byte & 0x07u, 0x10000};
    }
    return {};
}

Utf8Sequence sequenceAt(std::string_view text) {
    const LeadByte lead = leadByte(static_cast<unsigned char>(text[0]));
    if (lead.length == 0 || text.size() < lead.length) {
        return {};
    }
    char32_t code = lead.bits;
    for (std::size_t k = 1; k < lead.length; ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        if (!isContinuation(byte)) {
            return {};
        }
        code = (code << 6) | (byte & 0x3Fu);
    }
    if (code < lead.smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return {};
    }
    return {code, lead.length};
}

bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

std::string escaped(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string controlEscape(char32_t code) {
    switch (code) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return code < 0x80 ? escaped("\\x%02x", code) : escaped("\\u%04x", code);
    }
}

}  // namespace

std::string consoleName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        const Utf8Sequence sequence = sequenceAt(name);
        if (sequence.length == 0) {
            shown += escaped("\\x%02x", static_cast<unsigned char>(name[0]));
            name.remove_prefix(1);
        } else {
            if (isControl(sequence.code)) {
                shown += controlEscape(sequence.code);
            } else {
                shown += name.substr(0, sequence.length);
            }
            name.remove_prefix(sequence.length);
        }
    }
    return shown;
}

}  // namespace quenlix::cli
