#include <algorithm>
#include <string_view>

#include "IniSyntax.h"
#include "IniText.h"

namespace quenlix {

namespace {

using ini::isLineBreak;

// The one-letter escapes QSettings writes: the character, and the letter after the backslash.
constexpr std::string_view kEscapedCharacters = "\a\b\f\n\r\t\v\"\\";
constexpr std::string_view kEscapeLetters = "abfnrtv\"\\";

// The letter of a character's one-letter escape, or 0 when it has none.
char escapeLetter(char16_t c) {
    if (c == u'\0' || c >= 0x80) {
        return '\0';
    }
    const std::size_t at = kEscapedCharacters.find(static_cast<char>(c));
    return at == std::string_view::npos ? '\0' : kEscapeLetters[at];
}

bool isHexDigit(char16_t c) {
    return c < 0x80 && ini::hexDigitValue(static_cast<char>(c)) >= 0;
}

QByteArray numberEscape(char16_t c) {
    return "\\x" + QByteArray::number(c, 16);
}

QByteArray valueLine(const std::pair<QString, QString>& value) {
    return value.first.toUtf8() + '=' + iniEscapedText(value.second);
}

QByteArray lineBreakOf(const QByteArray& text) {
    const qsizetype newline = text.indexOf('\n');
    return newline > 0 && text[newline - 1] == '\r' ? QByteArrayLiteral("\r\n")
                                                    : QByteArrayLiteral("\n");
}

qsizetype pastLineBreak(const QByteArray& text, qsizetype lineBreak) {
    return lineBreak + (text.mid(lineBreak, 2) == "\r\n" ? 2 : 1);
}

// Blanks as QSettings trims them from a key: space, tab, vertical tab and form feed.
bool startsWithBlank(const QByteArray& text) {
    return text.startsWith(' ') || text.startsWith('\t') || text.startsWith('\v') ||
           text.startsWith('\f');
}

// QSettings keeps blanks or a second byte order mark after the file's own mark in the key of the
// file's first line, but only while that line is the first: a new header above it would rename the
// user's key. Such a key line keeps its place and the header goes below it, where it can.
qsizetype newHeaderPosition(const QByteArray& text) {
    const qsizetype start = ini::textStart(text);
    const QByteArray rest = text.mid(start);
    if (start == 0 || !(startsWithBlank(rest) || rest.startsWith("\xEF\xBB\xBF"))) {
        return start;
    }
    qsizetype pos = start;
    ini::Line line;
    const bool isKey =
        ini::readLine(text, pos, line) && line.equals != -1 && text[line.start] != '[';
    const bool firstLineIsAKey =
        isKey && std::none_of(text.begin() + start, text.begin() + line.start, isLineBreak);
    const qsizetype lineBreak = ini::lineBreakFrom(text, line.end);
    if (!firstLineIsAKey || lineBreak == text.size()) {
        return start;
    }
    return pastLineBreak(text, lineBreak);
}

// Where the lines of keys the file does not hold go: after the first "[General]" header's line,
// or at the top of the file under a new header. A header line that runs to the end of the file
// may end inside quotes or in a backslash, which would take the added lines into it.
struct Insertion {
    qsizetype at = 0;
    bool needsHeader = true;
};

Insertion insertionPoint(const QByteArray& text, qsizetype generalHeaderEnd) {
    if (generalHeaderEnd != -1) {
        const qsizetype lineBreak = ini::lineBreakFrom(text, generalHeaderEnd);
        if (lineBreak < text.size()) {
            return {pastLineBreak(text, lineBreak), false};
        }
    }
    return {newHeaderPosition(text), true};
}

// Bytes start .. end - 1 of the text replaced by others (nothing replaced where start == end).
struct Splice {
    qsizetype start;
    qsizetype end;
    QByteArray bytes;
};

// The text with the splices made, which are in order and do not overlap.
QByteArray spliced(const QByteArray& text, const std::vector<Splice>& splices) {
    QByteArray result;
    qsizetype copied = 0;
    for (const Splice& splice : splices) {
        result += text.mid(copied, splice.start - copied) + splice.bytes;
        copied = splice.end;
    }
    return result + text.mid(copied);
}

// Where the first header of the top level ends; -1 when the text has none.
qsizetype generalHeaderEnd(const std::vector<ini::Entry>& entries) {
    const auto header = std::find_if(entries.begin(), entries.end(), [](const ini::Entry& entry) {
        return entry.isSection && ini::namesTopLevel(entry.sectionName);
    });
    return header == entries.end() ? -1 : header->line.end;
}

// Every line of the values' keys, set to its new text; present[k] tells whether values[k] has one.
std::vector<Splice> replacedLines(const std::vector<ini::Entry>& entries, const IniValues& values,
                                  std::vector<bool>& present) {
    std::vector<Splice> splices;
    for (const ini::Entry& entry : entries) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (!entry.isSection && entry.key == values[k].first) {
                present[k] = true;
                splices.push_back({entry.line.start, entry.line.end, valueLine(values[k])});
            }
        }
    }
    return splices;
}

// The lines of the values the text does not hold.
QByteArray missingLines(const IniValues& values, const std::vector<bool>& present,
                        const QByteArray& lineBreak) {
    QByteArray lines;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!present[k]) {
            lines += valueLine(values[k]) + lineBreak;
        }
    }
    return lines;
}

}  // namespace

QByteArray withIniValues(const QByteArray& iniText, const IniValues& values) {
    const std::vector<ini::Entry> entries = ini::entries(iniText);
    std::vector<bool> present(values.size(), false);
    std::vector<Splice> splices = replacedLines(entries, values, present);
    const QByteArray lineBreak = lineBreakOf(iniText);
    QByteArray added = missingLines(values, present, lineBreak);
    if (!added.isEmpty()) {
        const Insertion insertion = insertionPoint(iniText, generalHeaderEnd(entries));
        if (insertion.needsHeader) {
            added.prepend("[General]" + lineBreak);
        }
        // Before a replaced line that starts where the lines go.
        const auto before = std::find_if(splices.begin(), splices.end(),
                                         [&](const Splice& s) { return s.start >= insertion.at; });
        splices.insert(before, {insertion.at, insertion.at, added});
    }
    return spliced(iniText, splices);
}

QByteArray iniEscapedText(const QString& text) {
    constexpr char16_t kByteOrderMark = 0xFEFF;
    const QString value = text.startsWith(u'@') ? u'@' + text : text;
    QByteArray result;
    bool needsQuotes = false;
    // After an escaped number a hexadecimal digit would be read as part of it.
    bool afterNumber = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        needsQuotes = needsQuotes || c == u';' || c == u',' || c == u'=';
        if (afterNumber && isHexDigit(c)) {
            result += numberEscape(c);
        } else if (c == u'\0') {
            result += "\\0";
            afterNumber = true;
        } else if (const char letter = escapeLetter(c)) {
            result += '\\';
            result += letter;
            afterNumber = false;
        } else if (c <= 0x1F || c == kByteOrderMark) {
            // Escaped also: QSettings drops it where it begins the value's first run of text.
            result += numberEscape(c);
            afterNumber = true;
        } else {
            // A high surrogate takes the unit after it along, whatever that is.
            const qsizetype length = value[i].isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
            result += value.mid(i, length).toUtf8();
            i += length - 1;
            afterNumber = false;
        }
    }
    needsQuotes = needsQuotes || result.startsWith(' ') || result.endsWith(' ');
    return needsQuotes ? '"' + result + '"' : result;
}

}  // namespace quenlix
