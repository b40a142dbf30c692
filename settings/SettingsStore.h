#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <stdexcept>

#include "ProgramInfo.h"

namespace quenlix {

// A stored value that is not a plain string (a number, a list, a typed "@" value).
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

// The per-user store of the x unit and the last folder: QSettings of the program's organisation
// and application name (ProgramInfo.h), both values kept as strings ("lastdir", "x-einheit").
class SettingsStore {
  public:
    static constexpr const char* kLastDirKey = "lastdir";
    static constexpr const char* kUnitKey = "x-einheit";
    static constexpr int kFirstStartUnit = 2;  // Raman shift

    SettingsStore(QString organization = QString::fromUtf8(kOrganizationName),
                  QString application = QString::fromUtf8(kApplicationName));

    // Reads the last folder and the unit into the receiver. A store that cannot be opened
    // delivers nothing. A missing or empty unit is written as "2" at once and delivered as 2.
    // Throws SettingsTypeError for a value that is not a string.
    void load(SettingsReceiver& receiver) const;

    // Writes the unit (-1 when none is selected), then the last folder, also when it is empty.
    // A store that cannot be opened is left alone.
    void save(int unitIndex, const QString& lastFolder) const;

  private:
    // The user's store, or nothing when it cannot be read and written. A value stored under
    // another type than text is replaced by "@Invalid()" in the file first, unread.
    std::unique_ptr<QSettings> open() const;
    // The user's store as QSettings opens it.
    std::unique_ptr<QSettings> openAsIs() const;

    QString organization_;
    QString application_;
};

}  // namespace quenlix
