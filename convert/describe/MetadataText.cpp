/*
 * Turns the text a file keeps about itself into UTF-8 strings and checked dates and times. Dates
 * and times are cut out by fixed positions, each piece is read by itself into an optional number,
 * and calendarDate or clockTime joins the pieces, so one unreadable piece makes the whole value
 * missing instead of partly right. The header's forms and the ISO forms differ only in where they
 * cut and share these checks. The functions keep no state and can be called in any order.
 */
#include "describe/MetadataText.h"

#include <array>
#include <chrono>

namespace quenlix {

namespace {

// Already encoded as UTF-8, so it is appended as it is and not through appendUtf8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Windows-1252 from 0x80 to 0x9F; 0 where the code page assigns nothing.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one to three bytes, enough for any single char16_t; surrogate pairs are not joined, and
// the callers pass none. 0xE4 becomes C3 A4, 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& text, char16_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Accepts digits alone, so a sign or a padding blank makes the piece unreadable and the result is
// never negative. There is no overflow check: callers must pass short pieces, here four characters
// at most.
std::optional<int> digits(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The month of an English or German abbreviation, in Windows-1252 as the header keeps it.
std::optional<int> monthOf(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kEnglish = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    static constexpr std::array<std::string_view, 12> kGerman = {
        "j\xE4n", "feb", "m\xE4r", "apr", "mai", "jun", "jul", "aug", "sep", "okt", "nov", "dez"};
    const std::string lower = lowerAscii(name);
    for (std::size_t k = 0; k < kEnglish.size(); ++k) {
        // March has a third spelling, tested at index 2. The index counts from 0 and the month
        // from 1, so "Okt" is found at 9 and gives 10.
        if (lower == kEnglish[k] || lower == kGerman[k] || (k == 2 && lower == "mrz")) {
            return static_cast<int>(k + 1);
        }
    }
    return std::nullopt;
}

std::optional<MetadataDate> calendarDate(std::optional<int> year, std::optional<int> month,
                                         std::optional<int> day) {
    if (!year || !month || !day) {
        return std::nullopt;
    }
    // The casts rely on digits and monthOf giving nothing negative. ok() checks the day against
    // its month and year, so 31 April and 29 February 2003 are refused.
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return MetadataDate{*year, *month, *day};
}

std::optional<MetadataTime> clockTime(std::optional<int> hour, std::optional<int> minute,
                                      std::optional<int> second) {
    // Only upper limits are tested, as digits gives nothing below 0; a leap second, 60, counts as
    // unreadable.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return MetadataTime{*hour, *minute, *second};
}

// The text up to its first NUL.
std::string_view untilNul(std::string_view bytes) {
    // Without a NUL, find gives npos and substr keeps the whole text.
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

std::string textFromCodePage(std::string_view bytes) {
    bytes = untilNul(bytes);
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, which
    // leaves it empty.
    bytes = bytes.substr(0, bytes.find_last_not_of(' ') + 1);
    std::string text;
    for (const char c : bytes) {
        // char may be signed; without the cast bytes from 0x80 up could be negative and pass for
        // control characters.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            text += kReplacement;
        } else if (code >= 0x80 && code < 0xA0) {
            const char16_t mapped = kHighControls[code - 0x80];
            if (mapped == 0) {
                text += kReplacement;
            } else {
                appendUtf8(text, mapped);
            }
        } else {
            // From 0xA0 up Windows-1252 and Unicode agree, as they do for ASCII, so the byte is
            // the code point.
            appendUtf8(text, code);
        }
    }
    return text;
}

std::optional<MetadataDate> headerDate(std::string_view bytes) {
    const std::string_view text = untilNul(bytes);
    // Day, month name and year without separators, as in "02Jan2003"; the exact length also keeps
    // every substr below in range.
    if (text.size() != 9) {
        return std::nullopt;
    }
    return calendarDate(digits(text.substr(5, 4)), monthOf(text.substr(2, 3)),
                        digits(text.substr(0, 2)));
}

std::optional<MetadataTime> headerTime(std::string_view bytes) {
    // Six digits, "123456" for 12:34:56; a seventh byte must end or pad the text, so a longer
    // number isn't cut to a wrong time.
    if (bytes.size() < 6 || (bytes.size() > 6 && bytes[6] != '\0' && bytes[6] != ' ')) {
        return std::nullopt;
    }
    return clockTime(digits(bytes.substr(0, 2)), digits(bytes.substr(2, 2)),
                     digits(bytes.substr(4, 2)));
}

std::optional<MetadataDate> isoDate(std::string_view text) {
    // What follows the tenth character is not looked at, so a date with a time behind it is read
    // as well.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    return calendarDate(digits(text.substr(0, 4)), digits(text.substr(5, 2)),
                        digits(text.substr(8, 2)));
}

std::optional<MetadataTime> isoTime(std::string_view text) {
    // The length is tested before the separators are indexed. Fractions of a second and a time
    // zone after the 19th character are ignored; the time is given as written, not converted.
    if (!isoDate(text) || text.size() < 19 || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':') {
        return std::nullopt;
    }
    return clockTime(digits(text.substr(11, 2)), digits(text.substr(14, 2)),
                     digits(text.substr(17, 2)));
}

}  // namespace quenlix
