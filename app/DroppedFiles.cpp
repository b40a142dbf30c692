#include "DroppedFiles.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace quenlix {

namespace {

// Names in the order a lab expects: letter case aside, and numbers by value, so that "probe2"
// comes before "probe10". The German rules hold whatever the system's language, as the window's
// texts are German; they also keep the order the same on every machine.
void sortByName(QStringList& names) {
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
}

QStringList speFilesIn(const QString& folder) {
    // Name filters ignore letter case unless told otherwise.
    QStringList names =
        QDir(folder).entryList({QStringLiteral("*.spe")}, QDir::Files, QDir::NoSort);
    sortByName(names);
    QStringList paths;
    for (const QString& name : names) {
        paths.append(QDir::toNativeSeparators(QDir(folder).absoluteFilePath(name)));
    }
    return paths;
}

}  // namespace

QStringList entriesFromDrop(const QList<QUrl>& urls) {
    QStringList entries;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QFileInfo dropped(url.toLocalFile());
        if (dropped.isDir()) {
            entries.append(speFilesIn(dropped.absoluteFilePath()));
        } else if (dropped.isFile()) {
            entries.append(QDir::toNativeSeparators(dropped.absoluteFilePath()));
        }
    }
    return entries;
}

bool carriesLocalFiles(const QList<QUrl>& urls) {
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace quenlix
