/*
 * Turns table formats into words and back through one shared list, and into file extensions
 * through a separate switch.
 */
#include "table/TableFormat.h"

#include <array>
#include <utility>

namespace quenlix {

namespace {

// Searched from either side, first match wins, so a repeated format or word would be shadowed.
constexpr std::array<std::pair<TableFormat, std::string_view>, 4> kWords{{
    {TableFormat::Text, "txt"},
    {TableFormat::Csv, "csv"},
    {TableFormat::CsvGerman, "csv-de"},
    {TableFormat::Jcamp, "jcamp"},
}};

}  // namespace

std::string_view tableFormatWord(TableFormat format) {
    for (const auto& [known, word] : kWords) {
        if (known == format) {
            return word;
        }
    }
    return "txt";
}

// Compares exactly, case included: "CSV" gives nothing.
std::optional<TableFormat> tableFormatOfWord(std::string_view word) {
    for (const auto& [format, known] : kWords) {
        if (known == word) {
            return format;
        }
    }
    return std::nullopt;
}

std::string_view tableExtension(TableFormat format) {
    switch (format) {
        case TableFormat::Text:
            // Leaves the switch for the final return, shared with values outside the enumeration.
            break;
        case TableFormat::Csv:
        case TableFormat::CsvGerman:
            return ".csv";
        case TableFormat::Jcamp:
            return ".jdx";
    }
    return ".txt";
}

}  // namespace quenlix
