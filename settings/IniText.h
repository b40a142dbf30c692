#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace quenlix {

// The settings file is an INI file as QSettings writes it on Linux: "[General]" and one
// "key=value" line per value, values escaped and quoted where needed. The store reads and writes
// its own values of the top level (keys before any section or under "[General]") and leaves every
// other line of the file as it is, whatever it holds. Read in IniRead.cpp, written in IniWrite.cpp;
// what both see of the file's lines is in IniSyntax.h.

// A stored value as the store reads it: plain text, or something else that is never decoded (a
// comma-separated list, or a typed value in Qt's "@" forms such as "@Variant(...)").
struct IniValue {
    bool isText = false;
    QString text;  // the unescaped text; empty unless isText

    friend bool operator==(const IniValue&, const IniValue&) = default;
};

// The value of the top-level key in the file's text, nothing when the file does not hold it. Where
// the key occurs more than once, the last occurrence counts. Never fails: what is not an INI line
// is passed over.
std::optional<IniValue> iniValue(const QByteArray& iniText, const QString& key);

// Keys and the texts to set them to.
using IniValues = std::vector<std::pair<QString, QString>>;

// The text of the file with the top-level keys set to these texts, in place where a key occurs
// (every occurrence) and otherwise added at the start of the "[General]" section, which is
// created at the top of the file when there is none. Every other byte stays as it was.
QByteArray withIniValues(const QByteArray& iniText, const IniValues& values);

// A text as its value is written: "@" doubled at the start, escapes, quotes where needed.
QByteArray iniEscapedText(const QString& text);

}  // namespace quenlix
