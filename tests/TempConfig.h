#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <optional>
#include <stdexcept>

// Every key's value as QSettings reads these bytes, from a file of their own (QSettings keeps what
// it once parsed under the file's name).
inline QVariantMap valuesAsQSettingsReads(const QByteArray& bytes) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("values.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write a copy of the settings");
    }
    file.close();
    QVariantMap values;
    const QSettings reader(path, QSettings::IniFormat);
    for (const QString& key : reader.allKeys()) {
        values.insert(key, reader.value(key));
    }
    return values;
}

#ifdef _WIN32

#include <windows.h>

#include <QSettings>
#include <QStringList>
#include <string>

// Gives the program's registry key, HKEY_CURRENT_USER\Software\Trovald\Quenlix, a fresh start while
// it lives, so a test sees a first start unless it writes settings of its own: the key is removed
// when it comes and when it goes (the tests run in a Wine prefix of their own).
class TempConfig {
  public:
    TempConfig() { removeKey(); }
    ~TempConfig() { removeKey(); }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    // Stores the values of these INI lines as a user or an older version would have left them,
    // each under the registry type of what QSettings reads from the line: a text as a string, a
    // list as a string list, anything else as binary data.
    void write(const QByteArray& lines) const {
        const QVariantMap values = valuesAsQSettingsReads("[General]\n" + lines);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            throw std::runtime_error("cannot create the test registry key");
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            setValue(key, it.key().toStdWString(), it.value());
        }
        RegCloseKey(key);
    }

    // The stored text; nothing when the value is missing or not a string.
    std::optional<QString> storedString(const QString& name) const {
        const std::wstring wideName = name.toStdWString();
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kPath, wideName.c_str(), RRF_RT_REG_SZ, nullptr,
                         nullptr, &bytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (RegGetValueW(HKEY_CURRENT_USER, kPath, wideName.c_str(), RRF_RT_REG_SZ, nullptr,
                         text.data(), &bytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return QString::fromWCharArray(text.c_str());
    }

  private:
    static constexpr const wchar_t* kPath = L"Software\\Trovald\\Quenlix";

    static void removeKey() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, kPath);
    }

    static void setValue(HKEY key, const std::wstring& name, const QVariant& value) {
        if (value.typeId() == QMetaType::QString) {
            const std::wstring text = value.toString().toStdWString();
            RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        } else if (value.typeId() == QMetaType::QStringList) {
            std::wstring list;
            for (const QString& item : value.toStringList()) {
                list += item.toStdWString() + L'\0';
            }
            list += L'\0';
            RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ,
                           reinterpret_cast<const BYTE*>(list.c_str()),
                           static_cast<DWORD>(list.size() * sizeof(wchar_t)));
        } else {
            const QByteArray bytes = value.toByteArray();
            RegSetValueExW(key, name.c_str(), 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(bytes.constData()),
                           static_cast<DWORD>(bytes.size()));
        }
    }
};

#else

// Points the user's settings at a fresh, empty folder while it lives, so a test sees a first start
// unless it writes a settings file of its own: the store finds its file under $XDG_CONFIG_HOME
// when it is created. The variable is set back when the folder goes.
class TempConfig {
  public:
    TempConfig()
        : hadConfigHome_(qEnvironmentVariableIsSet(kConfigHome)),
          previousConfigHome_(qgetenv(kConfigHome)) {
        qputenv(kConfigHome, QFile::encodeName(folder_.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    }
    ~TempConfig() {
        if (hadConfigHome_) {
            qputenv(kConfigHome, previousConfigHome_);
        } else {
            qunsetenv(kConfigHome);
        }
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    // Where organisation "Trovald", application "Quenlix" keeps its values on Linux.
    QString filePath() const { return folder_.filePath(QStringLiteral("Trovald/Quenlix.conf")); }

    // Writes the settings file as a user or an older version would have left it.
    void write(const QByteArray& lines) const { writeExactly("[General]\n" + lines); }

    // Writes the settings file with these bytes and nothing else.
    void writeExactly(const QByteArray& bytes) const {
        QDir(folder_.path()).mkpath(QStringLiteral("Trovald"));
        QFile file(filePath());
        if (!file.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write the test settings file");
        }
        file.write(bytes);
    }

    // The settings file's bytes; empty when there is none.
    QByteArray bytes() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A folder where the settings file should be: the store can neither read nor write it.
    void makeUnopenable() const {
        QDir(folder_.path()).mkpath(QStringLiteral("Trovald/Quenlix.conf"));
    }

    // The value as stored, read back independently of the store; empty QVariant when missing.
    QVariant stored(const QString& key) const {
        QSettings settings(filePath(), QSettings::IniFormat);
        return settings.value(key);
    }

    // The stored text; nothing when the value is missing or not a string.
    std::optional<QString> storedString(const QString& key) const {
        const QVariant value = stored(key);
        if (value.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return value.toString();
    }

    bool fileExists() const { return QFile::exists(filePath()); }

  private:
    static constexpr const char* kConfigHome = "XDG_CONFIG_HOME";
    QTemporaryDir folder_;
    bool hadConfigHome_;
    QByteArray previousConfigHome_;
};

#endif
