#include "IniText.h"
#include "SettingsFile.h"
#include "SettingsStore.h"

namespace quenlix {

namespace {

using State = SettingsFileContent::State;

// A missing value reads as an empty string; anything stored under another type is refused.
std::optional<QString> readString(const QByteArray& iniText, const char* key) {
    const std::optional<IniValue> value = iniValue(iniText, QString::fromLatin1(key));
    if (!value) {
        return QString();
    }
    if (!value->isText) {
        return std::nullopt;
    }
    return value->text;
}

// The store in QSettings' INI file of the user (SettingsFile.h).
class IniSettingsStore final : public SettingsStore {
  public:
    explicit IniSettingsStore(QString path) : path_(std::move(path)) {}

    LoadedSettings load() const override {
        const SettingsFileContent file = readSettingsFile(path_);
        if (file.state == State::Unusable) {
            return {};
        }
        if (file.state == State::Missing) {
            return createdAtFirstStart();
        }
        return loadedFrom([&](const char* key) { return readString(file.bytes, key); });
    }

    void save(int unitIndex, const QString& lastFolder, const QString& format) const override {
        // Read again: the file is changed as it is now, not as it was at the load.
        const SettingsFileContent file = readSettingsFile(path_);
        if (file.state == State::Unusable) {
            return;
        }
        IniValues values{{kLastDirKey, lastFolder}, {kUnitKey, QString::number(unitIndex)}};
        if (format != QStringLiteral("txt") ||
            iniValue(file.bytes, QString::fromLatin1(kFormatKey))) {
            values.emplace_back(kFormatKey, format);
        }
        const QByteArray changed = withIniValues(file.bytes, values);
        if (file.state == State::Read && changed == file.bytes) {
            return;
        }
        writeSettingsFile(path_, changed);
    }

  private:
    // The first start creates the file with the unit it starts with.
    LoadedSettings createdAtFirstStart() const {
        const QString unit = QString::number(kFirstStartUnit);
        if (!writeSettingsFile(path_, withIniValues({}, {{kUnitKey, unit}}))) {
            return {};
        }
        return firstStart();
    }

    QString path_;
};

}  // namespace

std::unique_ptr<SettingsStore> makeSettingsStore(const QString& organization,
                                                 const QString& application) {
    return std::make_unique<IniSettingsStore>(userSettingsPath(organization, application));
}

}  // namespace quenlix
