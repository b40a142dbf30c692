#include "BoxText.h"

#include <QStringList>
#include <algorithm>

namespace quenlix {

namespace {

const QString kReasonSeparator = QStringLiteral(": ");

// The entry in `room` pixels: characters go from the middle of its folder part, so that the file
// name stays whole, and only when even the name does not fit, from the middle of the whole entry.
QString fitEntry(const QString& entry, const QFontMetrics& metrics, int room) {
    const qsizetype nameStart =
        std::max(entry.lastIndexOf(QLatin1Char('/')), entry.lastIndexOf(QLatin1Char('\\'))) + 1;
    const QString name = entry.mid(nameStart);
    const int roomForFolder = room - metrics.horizontalAdvance(name);
    if (nameStart > 0 && roomForFolder > metrics.horizontalAdvance(QStringLiteral("/…/"))) {
        return metrics.elidedText(entry.left(nameStart), Qt::ElideMiddle, roomForFolder) + name;
    }
    return metrics.elidedText(entry, Qt::ElideMiddle, room);
}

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
            return fitEntry(line.left(split), metrics, roomForEntry) + reason;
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
