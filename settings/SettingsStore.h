#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "ProgramInfo.h"

namespace quenlix {

// What a load read. The last folder is read first, then the unit, then the table format; a value
// that is not a plain string (a list, a typed "@" value) stops the load there, keeping what came
// before it.
struct LoadedSettings {
    std::optional<QString> lastFolder;
    std::optional<int> unit;  // the stored index as read; it may lie outside the unit list
    // The table format's word ("txt", "csv", "csv-de", "jcamp"); "txt" where none or another text
    // is stored.
    QString format = QStringLiteral("txt");
    QString typeError;  // "Ungültiger Datentyp für '<value>'"; empty when there was none
};

// The per-user store of the x unit and the last folder, both kept as strings ("lastdir",
// "x-einheit") under the program's organisation and application name (ProgramInfo.h). Each
// platform has its own (the build picks one): on Windows the registry, under
// HKEY_CURRENT_USER\Software\<organisation>\<application> (SettingsStoreWindows.cpp); elsewhere the
// file where QSettings keeps the values (SettingsFile.h) in its INI format (IniText.h), which the
// store reads itself and where it writes only its own two values, so that nothing else in the file
// is decoded, rewritten or lost (SettingsStoreIni.cpp).
class SettingsStore {
  public:
    static constexpr const char* kLastDirKey = "lastdir";
    static constexpr const char* kUnitKey = "x-einheit";
    static constexpr const char* kFormatKey = "ausgabeformat";
    static constexpr int kFirstStartUnit = 2;  // Raman shift

    virtual ~SettingsStore() = default;

    // Reads the last folder and the unit. A store that cannot be used (a file that is no regular
    // file, larger than the limit, or not readable and writable) gives nothing. A missing or empty
    // unit is given as 2; on a first start, without a store, the store is created with that unit
    // at once. An existing store is never changed by a load.
    virtual LoadedSettings load() const = 0;

    // Writes the unit (-1 when none is selected) and the last folder, also when it is empty, and
    // the table format's word, leaving everything else in the store as it is. The INI file takes
    // the format only where it is not "txt" or the file holds one already, so that the file of a
    // user who never chose another format stays as older versions write it. A store that cannot
    // be used is left alone.
    virtual void save(int unitIndex, const QString& lastFolder,
                      const QString& format = QStringLiteral("txt")) const = 0;

  protected:
    // A value's text as the platform's store reads it (empty when it is missing), or nothing when
    // the value is stored under another type.
    using StringReader = std::function<std::optional<QString>(const char* valueName)>;

    // The load of an existing store, its values read through readString.
    static LoadedSettings loadedFrom(const StringReader& readString);
    // The load of a first start, the store just created with the first-start unit.
    static LoadedSettings firstStart();
};

// The platform's store of this organisation and application.
std::unique_ptr<SettingsStore> makeSettingsStore(
    const QString& organization = QString::fromUtf8(kOrganizationName),
    const QString& application = QString::fromUtf8(kApplicationName));

}  // namespace quenlix
