#include "SettingsStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariant>
#include <memory>
#include <optional>

#include "IntegerText.h"
#include "SerializedValues.h"

namespace quenlix {

namespace {

QString errorText(const QString& valueName) {
    return QStringLiteral("Ungültiger Datentyp für '%1'").arg(valueName);
}

// A missing value reads as an empty string; anything stored under another type is refused.
QString readString(const QSettings& settings, const QString& key) {
    if (!settings.contains(key)) {
        return {};
    }
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString) {
        throw SettingsTypeError(key);
    }
    return value.toString();
}

// Writes the file anew with its typed values made harmless (SerializedValues.h). Returns false when
// the file cannot be read or written, or holds such values that could not be replaced.
bool invalidateTypedValues(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const std::optional<QByteArray> harmless = withTypedValuesInvalidated(file.readAll());
    file.close();
    if (!harmless) {
        return true;
    }
    const QDateTime modifiedBefore = QFileInfo(path).lastModified();
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) ||
        replacement.write(*harmless) != harmless->size() || !replacement.commit()) {
        return false;
    }
    // QSettings keeps the file as it last read it and reads it again only when its size or time
    // has changed; the replaced values may leave the size as it was.
    QFile replaced(path);
    if (QFileInfo(path).lastModified() == modifiedBefore) {
        return replaced.open(QIODevice::ReadWrite) &&
               replaced.setFileTime(modifiedBefore.addSecs(1), QFileDevice::FileModificationTime);
    }
    return true;
}

}  // namespace

SettingsTypeError::SettingsTypeError(const QString& valueName)
    : std::runtime_error(errorText(valueName).toStdString()) {}

SettingsStore::SettingsStore(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

std::unique_ptr<QSettings> SettingsStore::open() const {
    auto settings = openAsIs();
    if (!settings) {
        return nullptr;
    }
    // The program only ever stores text. A value stored under another type is refused by the load
    // anyway, but QSettings would decode it as soon as it parses the file's section, and some of
    // those decodings trust sizes written in the value itself (a 50-byte file could make it ask for
    // gigabytes). So QSettings gets the file only without such values: each becomes "@Invalid()",
    // which the load refuses just the same, and every other line is left as it was. Opening the
    // file has parsed nothing yet; only a read or a write does.
    const QString path = settings->fileName();
    settings.reset();
    if (!invalidateTypedValues(path)) {
        return nullptr;
    }
    return openAsIs();
}

std::unique_ptr<QSettings> SettingsStore::openAsIs() const {
    auto settings = std::make_unique<QSettings>(organization_, application_);
    // Only the user's own values count: no defaults from system-wide or organisation-wide files.
    settings->setFallbacksEnabled(false);
    // Readable and writable, as a load may have to write the first-start unit. A format error
    // does not count: QSettings reads such a file as far as it goes and writes a clean one (it
    // reports a malformed section header at once, a malformed line only when it gets there).
    if (settings->status() == QSettings::AccessError || !settings->isWritable()) {
        return nullptr;
    }
    return settings;
}

void SettingsStore::load(SettingsReceiver& receiver) const {
    const auto settings = open();
    if (!settings) {
        return;
    }
    receiver.receiveLastFolder(readString(*settings, kLastDirKey));
    const QString unitText = readString(*settings, kUnitKey);
    if (unitText.isEmpty()) {
        settings->setValue(kUnitKey, QString::number(kFirstStartUnit));
        settings->sync();
        receiver.receiveUnit(kFirstStartUnit);
        return;
    }
    receiver.receiveUnit(textToInt(unitText));
}

void SettingsStore::save(int unitIndex, const QString& lastFolder) const {
    const auto settings = open();
    if (!settings) {
        return;
    }
    settings->setValue(kUnitKey, QString::number(unitIndex));
    settings->setValue(kLastDirKey, lastFolder);
    settings->sync();
}

}  // namespace quenlix
