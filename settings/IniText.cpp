#include "IniText.h"

#include <algorithm>

#include <QStringDecoder>
#include <QStringList>

namespace quenlix {

namespace {

// Lines, keys and values are found the way QSettings reads an INI file, so that the store sees
// the same values as QSettings and a line it rewrites is the whole line QSettings reads.

struct IniLine {
    qsizetype start = 0;
    qsizetype end = 0;      // the line break or comment that ends the line is not part of it
    qsizetype equals = -1;  // the "=" between key and value, -1 when the line has none
};

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || isLineBreak(c);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads the line at pos and moves pos past it. A line goes on across a line break inside quotes
// or after a backslash; a ";" at its start makes it a comment, elsewhere outside quotes it ends it.
// Returns false at the end of the text.
bool readLine(const QByteArray& text, qsizetype& pos, IniLine& line) {
    const qsizetype size = text.size();
    bool inQuotes = false;
    line = IniLine{};
    qsizetype start = pos;
    while (start < size && isSpace(text[start])) {
        ++start;
    }
    qsizetype i = start;
    while (i < size) {
        const char c = text[i++];
        if (c == '=') {
            if (!inQuotes && line.equals == -1) {
                line.equals = i - 1;
            }
        } else if (isLineBreak(c)) {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = text[i++];
                if (i < size) {
                    const char next = text[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && !isLineBreak(text[i])) {
                    ++i;
                }
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    return i > start;
}

// A key as written in the file: "\" stands for "/", "%XX" and "%UXXXX" for a character.
QString unescapedKey(const QByteArray& escaped) {
    const QString text = QString::fromUtf8(escaped);
    QString key;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        const qsizetype digitsAt = i + 1 + (text.mid(i + 1, 1) == u"U" ? 1 : 0);
        const qsizetype digits = digitsAt == i + 1 ? 2 : 4;
        bool ok = false;
        const ushort code = text[i] == u'%' && digitsAt + digits <= text.size()
                                ? text.mid(digitsAt, digits).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            key += QChar(code);
            i = digitsAt + digits;
        } else {
            key += text[i++];
        }
    }
    return key;
}

QByteArray trimmedBytes(const QByteArray& text, qsizetype from, qsizetype to) {
    return text.mid(from, to - from).trimmed();
}

// A section header's name, trimmed: up to the first "]" of its line, or the rest of the line.
QByteArray sectionName(const QByteArray& text, const IniLine& line) {
    const qsizetype close = text.indexOf(']', line.start);
    return trimmedBytes(text, line.start + 1, close == -1 || close >= line.end ? line.end : close);
}

// "[General]" holds the top-level keys; "[%General]" is the escaped name of a group "General".
bool namesTopLevel(const QByteArray& name) {
    return name.compare("general", Qt::CaseInsensitive) == 0;
}

QString keyPrefix(const QByteArray& name) {
    if (namesTopLevel(name)) {
        return {};
    }
    if (name.compare("%general", Qt::CaseInsensitive) == 0) {
        return QString::fromUtf8(name.mid(1)) + u'/';
    }
    return unescapedKey(name) + u'/';
}

int hexDigitValue(char c) {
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

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The character of a one-letter escape, or 0 when the letter names none.
char simpleEscape(char letter) {
    switch (letter) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case '"':
            return '"';
        case '?':
            return '?';
        case '\'':
            return '\'';
        case '\\':
            return '\\';
        default:
            return 0;
    }
}

// Unescapes a value into its items: the items of a comma-separated list, or the one item of a
// plain value. Escaped numbers give a UTF-16 unit (higher digits fall off, as in QChar).
class ValueUnescaper {
  public:
    ValueUnescaper(const QByteArray& text, qsizetype from, qsizetype to)
        : text_(text), i_(from), to_(to) {}

    QStringList items() {
        skipBlanks();
        while (i_ < to_) {
            const char c = text_[i_];
            if (c == '\\') {
                ++i_;
                readEscape();
            } else if (c == '"') {
                ++i_;
                itemIsQuoted_ = true;
                inQuotes_ = !inQuotes_;
                if (!inQuotes_) {
                    skipBlanks();
                }
            } else if (c == ',' && !inQuotes_) {
                ++i_;
                finishItem();
                skipBlanks();
            } else {
                readPlainRun();
            }
        }
        finishItem();
        return items_;
    }

  private:
    void skipBlanks() {
        while (i_ < to_ && isBlank(text_[i_])) {
            ++i_;
        }
    }

    void finishItem() {
        if (!itemIsQuoted_) {
            while (!item_.isEmpty() && (item_.back() == u' ' || item_.back() == u'\t')) {
                item_.chop(1);
            }
        }
        items_.append(item_);
        item_.clear();
        itemIsQuoted_ = false;
    }

    // After a backslash: an escaped character, an escaped line break (nothing), or nothing for a
    // letter that names no escape.
    void readEscape() {
        if (i_ >= to_) {
            return;
        }
        const char letter = text_[i_++];
        if (const char simple = simpleEscape(letter)) {
            item_ += QLatin1Char(simple);
        } else if (letter == 'x') {
            if (i_ < to_ && hexDigitValue(text_[i_]) >= 0) {
                readNumber(16);
            }
        } else if (isOctalDigit(letter)) {
            --i_;
            readNumber(8);
        } else if (isLineBreak(letter) && i_ < to_) {
            const char next = text_[i_];
            if (isLineBreak(next) && next != letter) {
                ++i_;
            }
        }
    }

    void readNumber(int base) {
        unsigned value = 0;
        while (i_ < to_) {
            const int digit = base == 16 ? hexDigitValue(text_[i_])
                                         : (isOctalDigit(text_[i_]) ? text_[i_] - '0' : -1);
            if (digit < 0) {
                break;
            }
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            ++i_;
        }
        item_ += QChar(static_cast<char16_t>(value & 0xFFFFu));
    }

    // Text up to the next backslash, quote or comma, as UTF-8.
    void readPlainRun() {
        qsizetype end = i_ + 1;
        while (end < to_ && text_[end] != '\\' && text_[end] != '"' && text_[end] != ',') {
            ++end;
        }
        item_ += utf8_(QByteArrayView(text_.constData() + i_, end - i_));
        i_ = end;
    }

    const QByteArray& text_;
    qsizetype i_;
    const qsizetype to_;
    // One decoder through the value's runs of plain text, as QSettings decodes them: a character
    // may be split by a quote, a byte order mark is dropped at the start of the first run only.
    QStringDecoder utf8_{QStringDecoder::Utf8};
    bool inQuotes_ = false;
    bool itemIsQuoted_ = false;
    QString item_;
    QStringList items_;
};

// A list is no text; of single items only text counts, where a doubled "@" stands for one. Any
// other "@" value is a typed one and stays undecoded (QSettings would decode some of them with
// sizes written in the value itself).
IniValue valueOf(const QByteArray& text, const IniLine& line) {
    const QStringList items = ValueUnescaper(text, line.equals + 1, line.end).items();
    if (items.size() != 1) {
        return {};
    }
    const QString& item = items.front();
    if (!item.startsWith(u'@')) {
        return {true, item};
    }
    if (item.startsWith(u"@@")) {
        return {true, item.mid(1)};
    }
    return {};
}

// QSettings reads past a UTF-8 byte order mark at the start of the file.
qsizetype textStart(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Walks the file's lines, telling the visitor each value line's full key (its section's prefix
// included) and each section header's name.
template <typename OnValue, typename OnSection>
void forEachLine(const QByteArray& text, OnValue onValue, OnSection onSection) {
    QString prefix;
    qsizetype pos = textStart(text);
    IniLine line;
    while (readLine(text, pos, line)) {
        if (text[line.start] == '[') {
            const QByteArray name = sectionName(text, line);
            prefix = keyPrefix(name);
            onSection(line, name);
        } else if (line.equals != -1) {
            // Taken as written: QSettings finds "lastdir" under no other spelling ("/lastdir",
            // "lastdir/", the same key under a section "[]").
            onValue(line, prefix + unescapedKey(trimmedBytes(text, line.start, line.equals)));
        }
    }
}

QByteArray lineBreakOf(const QByteArray& text) {
    const qsizetype newline = text.indexOf('\n');
    return newline > 0 && text[newline - 1] == '\r' ? QByteArrayLiteral("\r\n")
                                                    : QByteArrayLiteral("\n");
}

// Where the lines of keys the file does not hold go: after the first "[General]" header's line,
// or at the top of the file under a new header. A header line that runs to the end of the file
// may end inside quotes or in a backslash, which would take the added lines into it.
struct Insertion {
    qsizetype at = 0;
    bool needsHeader = true;
};

// QSettings keeps blanks or a second byte order mark after the file's own mark in the key of the
// file's first line, but only while that line is the first: a new header above it would rename the
// user's key. Such a key line keeps its place and the header goes below it, where it can.
qsizetype newHeaderPosition(const QByteArray& text) {
    const qsizetype start = textStart(text);
    const QByteArray rest = text.mid(start);
    if (start == 0 ||
        !(rest.startsWith(' ') || rest.startsWith('\t') || rest.startsWith("\xEF\xBB\xBF"))) {
        return start;
    }
    qsizetype pos = start;
    IniLine line;
    const bool isKey = readLine(text, pos, line) && line.equals != -1 && text[line.start] != '[';
    const bool firstLineIsAKey =
        isKey && std::none_of(text.begin() + start, text.begin() + line.start, isLineBreak);
    if (!firstLineIsAKey) {
        return start;
    }
    qsizetype end = line.end;
    while (end < text.size() && !isLineBreak(text[end])) {
        ++end;
    }
    if (end == text.size()) {
        return start;
    }
    return end + (text.mid(end, 2) == "\r\n" ? 2 : 1);
}

Insertion insertionPoint(const QByteArray& text, qsizetype generalHeaderEnd) {
    if (generalHeaderEnd == -1 || generalHeaderEnd == text.size()) {
        return {newHeaderPosition(text), true};
    }
    qsizetype at = generalHeaderEnd;
    while (at < text.size() && !isLineBreak(text[at])) {
        ++at;
    }
    if (at == text.size()) {
        return {newHeaderPosition(text), true};
    }
    at += text.mid(at, 2) == "\r\n" ? 2 : 1;
    return {at, false};
}

}  // namespace

std::optional<IniValue> iniValue(const QByteArray& iniText, const QString& key) {
    std::optional<IniValue> found;
    forEachLine(
        iniText,
        [&](const IniLine& line, const QString& lineKey) {
            if (lineKey == key) {
                found = valueOf(iniText, line);
            }
        },
        [](const IniLine&, const QByteArray&) {});
    return found;
}

QByteArray withIniValues(const QByteArray& iniText,
                         const std::vector<std::pair<QString, QString>>& values) {
    struct Replacement {
        qsizetype start;
        qsizetype end;
        QByteArray line;
    };
    std::vector<Replacement> replacements;
    std::vector<bool> present(values.size(), false);
    qsizetype generalHeaderEnd = -1;
    forEachLine(
        iniText,
        [&](const IniLine& line, const QString& lineKey) {
            for (std::size_t k = 0; k < values.size(); ++k) {
                if (lineKey == values[k].first) {
                    present[k] = true;
                    replacements.push_back(
                        {line.start, line.end,
                         values[k].first.toUtf8() + '=' + iniEscapedText(values[k].second)});
                }
            }
        },
        [&](const IniLine& line, const QByteArray& name) {
            if (generalHeaderEnd == -1 && namesTopLevel(name)) {
                generalHeaderEnd = line.end;
            }
        });

    const QByteArray lineBreak = lineBreakOf(iniText);
    const Insertion insertion = insertionPoint(iniText, generalHeaderEnd);
    QByteArray added;
    if (insertion.needsHeader) {
        added += "[General]" + lineBreak;
    }
    bool anyAdded = false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!present[k]) {
            added += values[k].first.toUtf8() + '=' + iniEscapedText(values[k].second) + lineBreak;
            anyAdded = true;
        }
    }

    QByteArray result;
    qsizetype copied = 0;
    const auto copyUpTo = [&](qsizetype to) {
        result += iniText.mid(copied, to - copied);
        copied = to;
    };
    bool insertionDone = !anyAdded;
    const auto insertBefore = [&](qsizetype position) {
        if (!insertionDone && insertion.at <= position) {
            copyUpTo(insertion.at);
            result += added;
            insertionDone = true;
        }
    };
    for (const Replacement& r : replacements) {
        insertBefore(r.start);
        copyUpTo(r.start);
        result += r.line;
        copied = r.end;
    }
    insertBefore(iniText.size());
    copyUpTo(iniText.size());
    return result;
}

QByteArray iniEscapedText(const QString& text) {
    constexpr char16_t kByteOrderMark = 0xFEFF;
    const QString value = text.startsWith(u'@') ? u'@' + text : text;
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c == u';' || c == u',' || c == u'=') {
            needsQuotes = true;
        }
        // After an escaped number a hexadecimal digit would be read as part of it.
        if (escapeNextIfHexDigit && c < 0x80 && hexDigitValue(static_cast<char>(c)) >= 0) {
            result += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (c) {
            case u'\0':
                result += "\\0";
                escapeNextIfHexDigit = true;
                break;
            case u'\a':
                result += "\\a";
                break;
            case u'\b':
                result += "\\b";
                break;
            case u'\f':
                result += "\\f";
                break;
            case u'\n':
                result += "\\n";
                break;
            case u'\r':
                result += "\\r";
                break;
            case u'\t':
                result += "\\t";
                break;
            case u'\v':
                result += "\\v";
                break;
            case u'"':
            case u'\\':
                result += '\\';
                result += static_cast<char>(c);
                break;
            default:
                // Escaped also: QSettings drops it where it begins the value's first run of text.
                if (c <= 0x1F || c == kByteOrderMark) {
                    result += "\\x" + QByteArray::number(c, 16);
                    escapeNextIfHexDigit = true;
                } else if (value[i].isHighSurrogate() && i + 1 < value.size()) {
                    result += value.mid(i, 2).toUtf8();
                    ++i;
                } else {
                    result += QString(value[i]).toUtf8();
                }
        }
    }
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' ')) {
        result = '"' + result + '"';
    }
    return result;
}

}  // namespace quenlix
