#!/usr/bin/env python3
"""Reads the csv and csv-de tables back with Python's csv module and holds them to the text
tables of the same files: every line, every cell, the same digits (csv-de's decimal comma taken
as a point). Usage: check_csv.py TXT_DIR CSV_DIR CSV_DE_DIR; prints the counts, exit 1 on a
difference."""

import csv
import pathlib
import sys

HEADING_LINES = 2  # the file's name, the units: a field each
TEXT_LINES = 3  # and the columns' headings, which may hold file names: text, not numbers


def text_table(path):
    text = path.read_bytes().decode("utf-8", errors="surrogateescape")
    if not text.endswith("\r\n"):
        raise ValueError(f"{path}: no CR LF at the end")
    lines = text[:-2].split("\r\n")
    return [[line] for line in lines[:HEADING_LINES]] + [
        line.split("\t") for line in lines[HEADING_LINES:]
    ]


def csv_table(path, delimiter):
    with open(path, newline="", encoding="utf-8", errors="surrogateescape") as f:
        raw = f.read()
    if "\n" in raw.replace("\r\n", ""):
        raise ValueError(f"{path}: a line end other than CR LF")
    return list(csv.reader(raw.splitlines(keepends=True), delimiter=delimiter, strict=True))


def decimal_point(rows):
    """csv-de's cells with the decimal comma taken as a point; a point there is a fault."""
    turned = rows[:TEXT_LINES]
    for row in rows[TEXT_LINES:]:
        for cell in row:
            if "." in cell:
                raise ValueError(f"a decimal point in csv-de: {cell!r}")
        turned.append([cell.replace(",", ".") for cell in row])
    return turned


def main():
    txt_dir, csv_dir, de_dir = map(pathlib.Path, sys.argv[1:4])
    tables = cells = 0
    failures = []
    txt_files = sorted(txt_dir.glob("*.txt"))
    for txt in txt_files:
        expected = text_table(txt)
        for folder, delimiter in ((csv_dir, ","), (de_dir, ";")):
            path = folder / (txt.stem + ".csv")
            try:
                rows = csv_table(path, delimiter)
                if delimiter == ";":
                    rows = decimal_point(rows)
            except (OSError, ValueError, csv.Error) as error:
                failures.append(f"{path}: {error}")
                continue
            if rows != expected:
                first = next(
                    (i for i, (a, b) in enumerate(zip(rows, expected)) if a != b),
                    min(len(rows), len(expected)),
                )
                failures.append(f"{path}: line {first + 1} differs from {txt.name}")
                continue
            tables += 1
            cells += sum(len(row) for row in rows[HEADING_LINES:])
    for folder in (csv_dir, de_dir):
        extra = {p.stem for p in folder.glob("*.csv")} - {t.stem for t in txt_files}
        failures += [f"{folder}/{stem}.csv: no text table beside it" for stem in sorted(extra)]
    for failure in failures:
        print("check_csv:", failure, file=sys.stderr)
    print(f"check_csv: {tables} csv tables read back as their {len(txt_files)} text tables, "
          f"{cells} cells, {len(failures)} differences")
    return 1 if failures or not txt_files else 0


if __name__ == "__main__":
    sys.exit(main())
