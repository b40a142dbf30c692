#include "SerializedValues.h"

#include <QString>
#include <QStringList>

namespace quenlix {

namespace {

// The lexing below follows QSettings' own reader of INI files, so that a value is seen with the
// same bounds and the same characters as QSettings sees it.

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

// Unescapes a value the way QSettings does before it looks for a leading "@": the items of a
// comma-separated list, or the one item of a plain value. Escaped numbers give a UTF-16 unit
// (higher digits fall off, as in QChar). Bytes outside ASCII are kept one by one: they never
// become an "@", which is all that is asked of them here.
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

    void readPlainRun() {
        qsizetype end = i_ + 1;
        while (end < to_ && text_[end] != '\\' && text_[end] != '"' && text_[end] != ',') {
            ++end;
        }
        for (; i_ < end; ++i_) {
            item_ += QLatin1Char(text_[i_]);
        }
    }

    const QByteArray& text_;
    qsizetype i_;
    const qsizetype to_;
    bool inQuotes_ = false;
    bool itemIsQuoted_ = false;
    QString item_;
    QStringList items_;
};

const QByteArray kInvalidValue = QByteArrayLiteral("@Invalid()");

// Whether QSettings would take the item for a typed value. "@@" starts text with one "@", and
// "@Invalid()" decodes to no value without reading anything.
bool isTypedItem(const QString& item) {
    return item.startsWith(u'@') && !item.startsWith(QStringLiteral("@@")) &&
           item != QLatin1String(kInvalidValue);
}

bool holdsTypedItem(const QByteArray& text, const IniLine& line) {
    const QStringList items = ValueUnescaper(text, line.equals + 1, line.end).items();
    for (const QString& item : items) {
        if (isTypedItem(item)) {
            return true;
        }
    }
    return false;
}

// QSettings reads past a UTF-8 byte order mark at the start of the file.
qsizetype textStart(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

}  // namespace

std::optional<QByteArray> withTypedValuesInvalidated(const QByteArray& iniText) {
    QByteArray result;
    qsizetype copied = 0;
    qsizetype pos = textStart(iniText);
    IniLine line;
    while (readLine(iniText, pos, line)) {
        const bool isSectionHeader = iniText[line.start] == '[';
        if (isSectionHeader || line.equals == -1 || !holdsTypedItem(iniText, line)) {
            continue;
        }
        result += iniText.mid(copied, line.equals + 1 - copied);
        result += kInvalidValue;
        copied = line.end;
    }
    if (copied == 0) {
        return std::nullopt;
    }
    result += iniText.mid(copied);
    return result;
}

}  // namespace quenlix
