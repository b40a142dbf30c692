// Fuzz target: the settings' text-to-integer rule (settings/IntegerText.h) for any text,
// checked against a plain reference implementation of the rule that header describes.
//
// Input: UTF-16 code units (little-endian byte pairs), so every QChar can occur; the same bytes
// are also tried as UTF-8, as a settings file would hold them.

#include <QString>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "IntegerText.h"

namespace {

// The rule of IntegerText.h, written out independently: blanks, a sign, "$" or "0x" for
// hexadecimal, digits up to the first other character, saturated to the int range.
int reference(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    unsigned base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    __int128 magnitude = 0;
    const __int128 cap = __int128{1} << 40;  // far beyond the int range, far below overflow
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        unsigned digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            break;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > cap) {
            magnitude = cap;
        }
    }
    const __int128 value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    // Not QString::fromUtf16(), which takes a leading byte order mark as an instruction.
    const QString utf16(reinterpret_cast<const QChar*>(units.data()),
                        static_cast<qsizetype>(units.size()));
    FUZZ_CHECK(quenlix::textToInt(utf16) == reference(units));

    const QString utf8 =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FUZZ_CHECK(quenlix::textToInt(utf8) == reference(utf8.toStdU16String()));
    return 0;
}
