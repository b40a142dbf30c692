#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <optional>
#include <stdexcept>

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
