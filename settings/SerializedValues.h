#pragma once

#include <QByteArray>
#include <optional>

namespace quenlix {

// QSettings' INI format marks a value of another type than text with a leading "@":
// "@Variant(", "@DateTime(", "@ByteArray(", "@Rect(" and more. QSettings decodes such a value when
// it parses the file's section, and "@Variant(" and "@DateTime(" run raw bytes through QDataStream,
// which believes any element count it reads: a value of a few bytes can make it ask for gigabytes.
// The store only ever writes text, where QSettings doubles a leading "@" ("@@home" for "@home").
//
// Returns the text of a settings file with every value that QSettings would take for a typed one
// replaced by "@Invalid()" (which QSettings reads as a value of no type, without decoding
// anything), and nothing when the text holds no such value. A value is judged as QSettings reads
// it: after its escapes ("\x40" is an "@" too), and item by item in a comma-separated list. Any
// "@" value counts except "@@..." and "@Invalid()", also one QSettings would still read as text.
std::optional<QByteArray> withTypedValuesInvalidated(const QByteArray& iniText);

}  // namespace quenlix
