#include "SettingsStore.h"

#include <optional>

#include "IniText.h"
#include "IntegerText.h"
#include "SettingsFile.h"

namespace quenlix {

namespace {

QString errorText(const QString& valueName) {
    return QStringLiteral("Ungültiger Datentyp für '%1'").arg(valueName);
}

// A missing value reads as an empty string; anything stored under another type is refused.
QString readString(const QByteArray& iniText, const QString& key) {
    const std::optional<IniValue> value = iniValue(iniText, key);
    if (!value) {
        return {};
    }
    if (!value->isText) {
        throw SettingsTypeError(key);
    }
    return value->text;
}

}  // namespace

SettingsTypeError::SettingsTypeError(const QString& valueName)
    : std::runtime_error(errorText(valueName).toStdString()) {}

SettingsStore::SettingsStore(QString organization, QString application)
    : path_(userSettingsPath(organization, application)) {}

void SettingsStore::load(SettingsReceiver& receiver) const {
    using State = SettingsFileContent::State;
    const SettingsFileContent file = readSettingsFile(path_);
    if (file.state == State::Unusable) {
        return;
    }
    if (file.state == State::Missing) {
        // The first start creates the store with the unit it starts with.
        const QString unit = QString::number(kFirstStartUnit);
        if (!writeSettingsFile(path_, withIniValues({}, {{kUnitKey, unit}}))) {
            return;
        }
        receiver.receiveLastFolder({});
        receiver.receiveUnit(kFirstStartUnit);
        return;
    }
    receiver.receiveLastFolder(readString(file.bytes, kLastDirKey));
    const QString unitText = readString(file.bytes, kUnitKey);
    // Written by the next save, which always writes the unit.
    receiver.receiveUnit(unitText.isEmpty() ? kFirstStartUnit : textToInt(unitText));
}

void SettingsStore::save(int unitIndex, const QString& lastFolder) const {
    using State = SettingsFileContent::State;
    // Read again: the file is changed as it is now, not as it was at the load.
    const SettingsFileContent file = readSettingsFile(path_);
    if (file.state == State::Unusable) {
        return;
    }
    const QByteArray changed = withIniValues(
        file.bytes, {{kLastDirKey, lastFolder}, {kUnitKey, QString::number(unitIndex)}});
    if (file.state == State::Read && changed == file.bytes) {
        return;
    }
    writeSettingsFile(path_, changed);
}

}  // namespace quenlix
