#include "SettingsStore.h"

#include "IntegerText.h"

namespace quenlix {

namespace {

QString typeErrorText(const char* valueName) {
    return QStringLiteral("Ungültiger Datentyp für '%1'").arg(QString::fromLatin1(valueName));
}

}  // namespace

LoadedSettings SettingsStore::loadedFrom(const StringReader& readString) {
    LoadedSettings loaded;
    loaded.lastFolder = readString(kLastDirKey);
    if (!loaded.lastFolder) {
        loaded.typeError = typeErrorText(kLastDirKey);
        return loaded;
    }
    const std::optional<QString> unitText = readString(kUnitKey);
    if (!unitText) {
        loaded.typeError = typeErrorText(kUnitKey);
        return loaded;
    }
    // Written by the next save, which always writes the unit.
    loaded.unit = unitText->isEmpty() ? kFirstStartUnit : textToInt(*unitText);
    return loaded;
}

LoadedSettings SettingsStore::firstStart() {
    return {QString(), kFirstStartUnit, {}};
}

}  // namespace quenlix
