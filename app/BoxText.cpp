#include "BoxText.h"

#include <QStringList>
#include <algorithm>

namespace quenlix {

namespace {

const QString kReasonSeparator = QStringLiteral(": ");

QString fitLine(const QString& line, const QFontMetrics& metrics, int maxWidth) {
    if (metrics.horizontalAdvance(line) <= maxWidth) {
        return line;
    }
    // Reasons hold no ": ", entries may: the last one separates them.
    const qsizetype split = line.lastIndexOf(kReasonSeparator);
    if (split > 0) {
        const QString reason = line.mid(split);
        const int roomForEntry = maxWidth - metrics.horizontalAdvance(reason);
        if (roomForEntry > metrics.horizontalAdvance(QStringLiteral("M…M"))) {
            return metrics.elidedText(line.left(split), Qt::ElideMiddle, roomForEntry) + reason;
        }
    }
    return metrics.elidedText(line, Qt::ElideMiddle, maxWidth);
}

}  // namespace

BoxText fitBoxText(const QString& text, const QFontMetrics& metrics, int maxWidth, int maxLines) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype shownLines = lines.size() > maxLines ? std::max(maxLines - 1, 1) : lines.size();
    QStringList shown;
    for (qsizetype i = 0; i < shownLines; ++i) {
        shown.append(fitLine(lines[i], metrics, maxWidth));
    }
    BoxText box;
    if (shownLines < lines.size()) {
        shown.append(QStringLiteral("... und %1 weitere").arg(lines.size() - shownLines));
        box.details = text;
    }
    box.shown = shown.join(QLatin1Char('\n'));
    return box;
}

}  // namespace quenlix
