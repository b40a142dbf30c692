#pragma once

#include <QFontMetrics>
#include <QString>

namespace quenlix {

// A box's text cut to what fits on the screen, and the complete text for its details area
// (empty when nothing had to be left out).
struct BoxText {
    QString shown;
    QString details;
};

// Keeps every line within maxWidth pixels: a wider line "entry: reason" loses characters from
// the middle of its entry's folder part, so that the reason and the file name stay whole; a wider
// line without ": " loses them from its own middle. Of more than maxLines lines,
// the first maxLines - 1 are shown and the last line counts the rest ("... und N weitere").
BoxText fitBoxText(const QString& text, const QFontMetrics& metrics, int maxWidth, int maxLines);

}  // namespace quenlix
