#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "batch/SpeConversion.h"

// Whether the tables of a series' files can be one table, and the words that say why not. One
// table has one x column and one heading: every file's x column must be the first file's, cell
// for cell as the tables write them, and its exposure the first file's, since line 2 names one.
// Columns are never moved onto another x column: that would put numbers where none were
// measured.

namespace quenlix {

// Which of a file's tables a text is about: its region, counted from 1, where it has more than one.
struct JoinedRegion {
    std::size_t index = 0;  // from 0
    std::size_t count = 1;
};

// Why the tables of `entry` cannot join those of `first` (their surveys): other regions, another
// x label, x column or exposure; nothing where they can. Names the file as line 1 does.
std::optional<std::string> joinMismatch(const TablesSurvey& first, const TablesSurvey& entry);

// "x-Spalte von B.spe weicht ab: 1340 statt 1024 Zeilen" (`rows` of B.spe, `firstRows` of the
// first file).
std::string xRowsMismatch(const std::string& name, JoinedRegion region, std::size_t rows,
                          std::size_t firstRows);
// "x-Spalte von B.spe weicht ab: mehr als 1024 Zeilen": the file's table goes on past the first's.
std::string xMoreRowsMismatch(const std::string& name, JoinedRegion region, std::size_t firstRows);
// "x-Spalte von B.spe weicht ab: Zeile 17: 500.123 statt 500.120" (rows counted from 1).
std::string xCellMismatch(const std::string& name, JoinedRegion region, std::size_t row,
                          std::string_view cell, std::string_view firstCell);
// Line 2 of the file's own table is not the joined table's: its file changed since it was looked
// at.
std::string unitsLineMismatch(const std::string& name, JoinedRegion region, std::string_view line,
                              std::string_view joinedLine);

}  // namespace quenlix
