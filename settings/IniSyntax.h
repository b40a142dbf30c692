#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// What the reading and the writing of the INI text share: its lines, keys and sections, found the
// way QSettings reads an INI file, so that the store sees the same values as QSettings and a line
// it rewrites is the whole line QSettings reads.
namespace quenlix::ini {

inline bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// The value of a hexadecimal digit, -1 for any other character.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Where the line break at or after `from` is; the end of the text when there is none.
qsizetype lineBreakFrom(const QByteArray& text, qsizetype from);

// QSettings reads past a UTF-8 byte order mark at the start of the file.
qsizetype textStart(const QByteArray& text);

struct Line {
    qsizetype start = 0;
    qsizetype end = 0;      // the line break or comment that ends the line is not part of it
    qsizetype equals = -1;  // the "=" between key and value, -1 when the line has none
};

// Reads the line at pos and moves pos past it. A line goes on across a line break inside quotes
// or after a backslash; a ";" at its start makes it a comment, elsewhere outside quotes it ends it.
// False at the end of the text.
bool readLine(const QByteArray& text, qsizetype& pos, Line& line);

// A section header or a "key=value" line of the file; lines that are neither are passed over.
struct Entry {
    Line line;
    bool isSection = false;
    QByteArray sectionName;  // of a section header: trimmed, as written
    QString key;             // of a value line: its section's prefix included, unescaped
};

// The file's entries, top to bottom. Never fails: what is not an INI line is passed over.
std::vector<Entry> entries(const QByteArray& text);

// "[General]" holds the top-level keys; "[%General]" is the escaped name of a group "General".
bool namesTopLevel(const QByteArray& sectionName);

}  // namespace quenlix::ini
