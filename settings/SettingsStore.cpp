/*
 * Builds the LoadedSettings shared by the platforms' stores. Values come through the caller's
 * reader and fill the result one by one, so an early return carries what was read so far; a first
 * start gets fixed values without reading.
 */
#include "SettingsStore.h"

#include "IntegerText.h"
#include "table/TableFormat.h"

namespace quenlix {

namespace {

QString typeErrorText(const char* valueName) {
    return QStringLiteral("Ungültiger Datentyp für '%1'").arg(QString::fromLatin1(valueName));
}

}  // namespace

LoadedSettings SettingsStore::loadedFrom(const StringReader& readString) {
    LoadedSettings loaded;
    loaded.lastFolder = readString(kLastDirKey);
    // An empty text passes here, as a missing value reads as one.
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
    const std::optional<QString> formatText = readString(kFormatKey);
    if (!formatText) {
        loaded.typeError = typeErrorText(kFormatKey);
        return loaded;
    }
    // An empty or unknown word leaves the member's default.
    if (tableFormatOfWord(formatText->toStdString())) {
        loaded.format = *formatText;
    }
    return loaded;
}

LoadedSettings SettingsStore::firstStart() {
    LoadedSettings loaded;
    // Holds an empty text, since an unset folder would look like a failed read.
    loaded.lastFolder = QString();
    loaded.unit = kFirstStartUnit;
    return loaded;
}

}  // namespace quenlix
