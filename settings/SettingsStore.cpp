#include "SettingsStore.h"

#include <QVariant>
#include <memory>

#include "IntegerText.h"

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

}  // namespace

SettingsTypeError::SettingsTypeError(const QString& valueName)
    : std::runtime_error(errorText(valueName).toStdString()) {}

SettingsStore::SettingsStore(QString organization, QString application)
    : organization_(std::move(organization)), application_(std::move(application)) {}

std::unique_ptr<QSettings> SettingsStore::open() const {
    auto settings = std::make_unique<QSettings>(organization_, application_);
    // Only the user's own values count: no defaults from system-wide or organisation-wide files.
    settings->setFallbacksEnabled(false);
    // Readable and writable, as a load may have to write the first-start unit.
    if (settings->status() != QSettings::NoError || !settings->isWritable()) {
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
