#pragma once

#include <QString>
#include <stdexcept>

#include "ProgramInfo.h"

namespace quenlix {

// A stored value that is not a plain string (a list, a typed "@" value).
class SettingsTypeError : public std::runtime_error {
  public:
    explicit SettingsTypeError(const QString& valueName);
};

// Where a load puts what it reads, in this order: first the last folder, then the unit index.
// When a value has the wrong type the load stops there, so the receiver keeps what came before.
class SettingsReceiver {
  public:
    virtual ~SettingsReceiver() = default;
    virtual void receiveLastFolder(const QString& folder) = 0;
    // The stored index as read; it may lie outside the unit list.
    virtual void receiveUnit(int index) = 0;
};

// The per-user store of the x unit and the last folder: the file where QSettings keeps the values
// of the program's organisation and application name (ProgramInfo.h, SettingsFile.h), both values
// kept as strings ("lastdir", "x-einheit") in its INI format (IniText.h). The store reads that
// file itself and writes only its own two values, so that nothing else in the file is decoded,
// rewritten or lost. On Windows both values are strings in the registry instead, under
// HKEY_CURRENT_USER\Software\<organisation>\<application> (SettingsStoreWindows.cpp).
class SettingsStore {
  public:
    static constexpr const char* kLastDirKey = "lastdir";
    static constexpr const char* kUnitKey = "x-einheit";
    static constexpr int kFirstStartUnit = 2;  // Raman shift

    SettingsStore(QString organization = QString::fromUtf8(kOrganizationName),
                  QString application = QString::fromUtf8(kApplicationName));

    // Reads the last folder and the unit into the receiver. A store that cannot be used (a file
    // that is no regular file, larger than the limit, or not readable and writable) delivers
    // nothing. A missing or empty unit is delivered as 2; on a first start, without a file, the
    // file is created with that unit at once. An existing file is never changed by a load.
    // Throws SettingsTypeError for a value that is not a string.
    void load(SettingsReceiver& receiver) const;

    // Writes the unit (-1 when none is selected) and the last folder, also when it is empty,
    // leaving the file's other lines as they are. A store that cannot be used is left alone.
    void save(int unitIndex, const QString& lastFolder) const;

  private:
#ifdef _WIN32
    QString organization_;
    QString application_;
#else
    QString path_;
#endif
};

}  // namespace quenlix
