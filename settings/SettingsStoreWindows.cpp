#include <QSettings>
#include <QVariant>

#include "IntegerText.h"
#include "SettingsStore.h"

// On Windows the two values live in the registry, under HKEY_CURRENT_USER\Software\<organisation>
// \<application>, as strings (REG_SZ), where QSettings' native format keeps them.
namespace quenlix {

namespace {

QString errorText(const QString& valueName) {
    return QStringLiteral("Ungültiger Datentyp für '%1'").arg(valueName);
}

// A missing value reads as an empty string; anything stored under another type (a number, a
// list, a typed "@" value) is refused.
QString readString(const QSettings& registry, const QString& key) {
    const QVariant value = registry.value(key);
    if (!value.isValid()) {
        return {};
    }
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

void SettingsStore::load(SettingsReceiver& receiver) const {
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    if (registry.allKeys().isEmpty()) {
        // The first start creates the store with the unit it starts with.
        registry.setValue(kUnitKey, QString::number(kFirstStartUnit));
        registry.sync();
        if (registry.status() != QSettings::NoError) {
            return;
        }
        receiver.receiveLastFolder({});
        receiver.receiveUnit(kFirstStartUnit);
        return;
    }
    receiver.receiveLastFolder(readString(registry, kLastDirKey));
    const QString unitText = readString(registry, kUnitKey);
    // Written by the next save, which always writes the unit.
    receiver.receiveUnit(unitText.isEmpty() ? kFirstStartUnit : textToInt(unitText));
}

void SettingsStore::save(int unitIndex, const QString& lastFolder) const {
    QSettings registry(QSettings::NativeFormat, QSettings::UserScope, organization_, application_);
    registry.setValue(kLastDirKey, lastFolder);
    registry.setValue(kUnitKey, QString::number(unitIndex));
}

}  // namespace quenlix
