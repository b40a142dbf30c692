#include "IniSyntax.h"

#include <algorithm>

namespace quenlix::ini {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || isLineBreak(c);
}

// Past the character a backslash at `i` - 1 escapes; an escaped line break takes a following
// break of the other kind with it.
qsizetype pastEscape(const QByteArray& text, qsizetype i) {
    if (i >= text.size()) {
        return i;
    }
    const char escaped = text[i++];
    if (i < text.size() && isLineBreak(escaped) && isLineBreak(text[i]) && text[i] != escaped) {
        ++i;
    }
    return i;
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

QByteArray rightTrimmed(QByteArray bytes) {
    while (!bytes.isEmpty() && QByteArray(1, bytes.back()).trimmed().isEmpty()) {
        bytes.chop(1);
    }
    return bytes;
}

// After the file's byte order mark QSettings takes the first line as it stands: blanks after the
// mark stay part of its key (" lastdir" is not "lastdir"). That line is the one read first, where
// no line break comes before it; a section header there is read as anywhere.
bool firstLineAsItStands(const QByteArray& text, qsizetype start, const Line& line) {
    return start > 0 &&
           std::none_of(text.begin() + start, text.begin() + line.start, isLineBreak) &&
           text[line.start] != '[';
}

// A section header's name, trimmed: up to the first "]" of its line, or the rest of the line.
QByteArray sectionName(const QByteArray& text, const Line& line) {
    const qsizetype close = text.indexOf(']', line.start);
    return trimmedBytes(text, line.start + 1, close == -1 || close >= line.end ? line.end : close);
}

// What a section puts before the keys under it.
QString keyPrefix(const QByteArray& sectionName) {
    if (namesTopLevel(sectionName)) {
        return {};
    }
    if (sectionName.compare("%general", Qt::CaseInsensitive) == 0) {
        return QString::fromUtf8(sectionName.mid(1)) + u'/';
    }
    return unescapedKey(sectionName) + u'/';
}

}  // namespace

qsizetype lineBreakFrom(const QByteArray& text, qsizetype from) {
    while (from < text.size() && !isLineBreak(text[from])) {
        ++from;
    }
    return from;
}

qsizetype textStart(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

bool readLine(const QByteArray& text, qsizetype& pos, Line& line) {
    line = Line{};
    qsizetype start = pos;
    while (start < text.size() && isSpace(text[start])) {
        ++start;
    }
    bool inQuotes = false;
    qsizetype i = start;
    while (i < text.size()) {
        const char c = text[i++];
        const bool endsLine = isLineBreak(c) || c == ';';
        if (c == '=' && !inQuotes && line.equals == -1) {
            line.equals = i - 1;
        } else if (c == '\\') {
            i = pastEscape(text, i);
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (endsLine && i == start + 1) {
            // A comment line, or the line break a comment left, before the line begins; the
            // blanks after it come before the line too.
            i = c == ';' ? lineBreakFrom(text, i) : i;
            while (i < text.size() && isSpace(text[i]) && !isLineBreak(text[i])) {
                ++i;
            }
            start = i;
        } else if (endsLine && !inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    return i > start;
}

std::vector<Entry> entries(const QByteArray& text) {
    std::vector<Entry> found;
    QString prefix;
    const qsizetype start = textStart(text);
    qsizetype pos = start;
    Line line;
    bool first = true;
    while (readLine(text, pos, line)) {
        const bool asItStands = first && firstLineAsItStands(text, start, line);
        first = false;
        if (asItStands) {
            if (line.equals != -1) {
                // From the file's first byte: the decoding drops the one mark there, and a
                // second after it stays the key's first character, as QSettings reads it.
                const QByteArray key = text.first(line.equals);
                found.push_back({line, false, {}, prefix + unescapedKey(rightTrimmed(key))});
            }
        } else if (text[line.start] == '[') {
            const QByteArray name = sectionName(text, line);
            prefix = keyPrefix(name);
            found.push_back({line, true, name, {}});
        } else if (line.equals != -1) {
            // Taken as written: QSettings finds "lastdir" under no other spelling ("/lastdir",
            // "lastdir/", the same key under a section "[]").
            const QString key = unescapedKey(trimmedBytes(text, line.start, line.equals));
            found.push_back({line, false, {}, prefix + key});
        }
    }
    return found;
}

bool namesTopLevel(const QByteArray& sectionName) {
    return sectionName.compare("general", Qt::CaseInsensitive) == 0;
}

}  // namespace quenlix::ini
