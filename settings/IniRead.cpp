#include <QStringDecoder>
#include <QStringList>
#include <string_view>

#include "IniSyntax.h"
#include "IniText.h"

namespace quenlix {

namespace {

using ini::hexDigitValue;
using ini::isLineBreak;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// The value of a digit in base 8 or 16, -1 for any other character.
int digitValue(char c, int base) {
    if (base == 16) {
        return hexDigitValue(c);
    }
    return isOctalDigit(c) ? c - '0' : -1;
}

// The one-letter escapes QSettings reads: the letter after the backslash, and what it stands for.
constexpr std::string_view kEscapeLetters = "abfnrtv\"?'\\";
constexpr std::string_view kEscapedCharacters = "\a\b\f\n\r\t\v\"?'\\";

// The character of a one-letter escape, or 0 when the letter names none.
char simpleEscape(char letter) {
    const std::size_t at = kEscapeLetters.find(letter);
    return at == std::string_view::npos ? '\0' : kEscapedCharacters[at];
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
                keptUpTo_ = item_.size();
            } else if (c == '"') {
                ++i_;
                readQuote();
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

    void readQuote() {
        itemIsQuoted_ = true;
        inQuotes_ = !inQuotes_;
        if (!inQuotes_) {
            skipBlanks();
        }
    }

    // Trailing blanks belong to an item only when some of it was quoted, or when an escape
    // comes after them: what an escape gave ("\t", "\x20") and the blanks before it stay.
    void finishItem() {
        if (!itemIsQuoted_) {
            while (item_.size() > keptUpTo_ && (item_.back() == u' ' || item_.back() == u'\t')) {
                item_.chop(1);
            }
        }
        items_.append(item_);
        item_.clear();
        itemIsQuoted_ = false;
        keptUpTo_ = 0;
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
        while (i_ < to_ && digitValue(text_[i_], base) >= 0) {
            const int digit = digitValue(text_[i_++], base);
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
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
    qsizetype keptUpTo_ = 0;  // the item's characters up to the last escape's end
    QString item_;
    QStringList items_;
};

// A list is no text; of single items only text counts, where a doubled "@" stands for one. Any
// other "@" value is a typed one and stays undecoded (QSettings would decode some of them with
// sizes written in the value itself).
IniValue valueOf(const QByteArray& text, const ini::Line& line) {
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

}  // namespace

std::optional<IniValue> iniValue(const QByteArray& iniText, const QString& key) {
    std::optional<IniValue> found;
    for (const ini::Entry& entry : ini::entries(iniText)) {
        if (!entry.isSection && entry.key == key) {
            found = valueOf(iniText, entry.line);
        }
    }
    return found;
}

}  // namespace quenlix
