#pragma once

#include <optional>
#include <string_view>

namespace quenlix {

// How a table is written: the tab-separated text table, the same rows as comma-separated values
// (decimal point) or as semicolon-separated values with a decimal comma, or a JCAMP-DX file of
// one block per intensity column. Every format takes its numbers from the text table's cells.
enum class TableFormat { Text, Csv, CsvGerman, Jcamp };

// The word the console and the settings use: "txt", "csv", "csv-de", "jcamp".
std::string_view tableFormatWord(TableFormat format);

// The format of a word, nothing for any other text.
std::optional<TableFormat> tableFormatOfWord(std::string_view word);

// The extension of a table's file, with its dot: ".txt", ".csv" (both CSV formats), ".jdx".
std::string_view tableExtension(TableFormat format);

}  // namespace quenlix
