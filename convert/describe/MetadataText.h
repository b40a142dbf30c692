#pragma once

#include <optional>
#include <string>
#include <string_view>

// The header's texts and the footer's time stamp as the file's description shows them.

namespace quenlix {

// Sensor date and time as the file gives them, checked as a calendar date and a clock time.
struct MetadataDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31

    bool operator==(const MetadataDate&) const = default;
};

struct MetadataTime {
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const MetadataTime&) const = default;
};

// 8-bit text of the acquisition software (Windows-1252) as UTF-8: up to the first NUL, without
// trailing blanks; control characters and unassigned codes become U+FFFD.
std::string textFromCodePage(std::string_view bytes);

// "DDMonYYYY" with English or German month abbreviations ("08Oct2013", "22Jän2016"); nothing
// when it is not a date of the calendar.
std::optional<MetadataDate> headerDate(std::string_view bytes);

// "HHMMSS", followed by a NUL, a blank or nothing; nothing when it is not a time of day.
std::optional<MetadataTime> headerTime(std::string_view bytes);

// The date and time of an ISO 8601 time stamp, "2018-01-26T16:31:05.09+01:00", as written (the
// time of day where it was taken); each nothing when it is not valid.
std::optional<MetadataDate> isoDate(std::string_view text);
std::optional<MetadataTime> isoTime(std::string_view text);

}  // namespace quenlix
