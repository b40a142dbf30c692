/*
 * Parses an integer in one forward pass: blanks, sign, base prefix, then digits, with the position
 * carried from step to step. The parts are taken in that order only, so "- 5" gives 0.
 */
#include "IntegerText.h"

#include <algorithm>
#include <climits>

namespace quenlix {

namespace {

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (base == 16 && u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (base == 16 && u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

int textToInt(const QString& text) {
    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    int base = 10;
    // The prefix follows the sign: "-$1F" gives -31, while "0x" with no digit after it gives 0.
    if (pos < text.size() && text[pos] == u'$') {
        base = 16;
        pos += 1;
    } else if (text.mid(pos, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
        base = 16;
        pos += 2;
    }
    // Accumulated as a magnitude in a wider type so that INT_MIN itself still reads exactly.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = digitValue(text[pos], base);
        if (digit < 0) {
            break;
        }
        // Clamping at each digit keeps the product within long long however many digits follow.
        // "-2147483649" stops at 2147483648, which negates to INT_MIN.
        magnitude = std::min(magnitude * base + digit, limit);
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace quenlix
