#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "SettingsStore.h"

// On Windows the two values live in the registry, under HKEY_CURRENT_USER\Software\<organisation>
// \<application>, as plain strings (REG_SZ). They are read and written with the registry's own
// calls: QSettings would also look under HKEY_LOCAL_MACHINE for a value the user lacks, and would
// decode or encode any string that starts with "@".
namespace quenlix {

namespace {

std::wstring wide(const QString& text) {
    return text.toStdWString();
}

std::wstring keyPath(const QString& organization, const QString& application) {
    return L"Software\\" + wide(organization) + L"\\" + wide(application);
}

// The user's key, closed when it goes.
class UserKey {
  public:
    UserKey() = default;
    UserKey(const UserKey&) = delete;
    UserKey& operator=(const UserKey&) = delete;
    ~UserKey() {
        if (handle_ != nullptr) {
            RegCloseKey(handle_);
        }
    }

    bool open(const std::wstring& path) {
        return RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &handle_) ==
               ERROR_SUCCESS;
    }
    bool create(const std::wstring& path) {
        return RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                               nullptr, &handle_, nullptr) == ERROR_SUCCESS;
    }
    HKEY handle() const { return handle_; }

  private:
    HKEY handle_ = nullptr;
};

// A missing value reads as an empty string; anything stored under another type (a number, a
// list, binary data) is refused: nothing.
std::optional<QString> readString(HKEY key, const char* valueName) {
    const std::wstring name = wide(QString::fromLatin1(valueName));
    std::vector<wchar_t> buffer(64);
    for (;;) {
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        // Expandable strings count as strings too, taken as written.
        const LONG result = RegGetValueW(key, nullptr, name.c_str(),
                                         RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                                         nullptr, buffer.data(), &bytes);
        if (result == ERROR_MORE_DATA) {
            // The size asked for, and room for the end mark the call adds.
            buffer.resize(bytes / sizeof(wchar_t) + 1);
            continue;
        }
        if (result == ERROR_UNSUPPORTED_TYPE) {
            return std::nullopt;
        }
        if (result != ERROR_SUCCESS) {
            return QString();
        }
        // The count includes the end mark.
        const std::size_t length = bytes / sizeof(wchar_t);
        return QString::fromWCharArray(buffer.data(),
                                       static_cast<qsizetype>(length > 0 ? length - 1 : 0));
    }
}

void writeString(HKEY key, const char* valueName, const QString& text) {
    const std::wstring name = wide(QString::fromLatin1(valueName));
    const std::wstring value = wide(text);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The store in the user's registry key.
class RegistrySettingsStore final : public SettingsStore {
  public:
    RegistrySettingsStore(QString organization, QString application)
        : organization_(std::move(organization)), application_(std::move(application)) {}

    LoadedSettings load() const override {
        const std::wstring path = keyPath(organization_, application_);
        UserKey key;
        if (!key.open(path)) {
            // The first start creates the store with the unit it starts with.
            UserKey created;
            if (!created.create(path)) {
                return {};
            }
            writeString(created.handle(), kUnitKey, QString::number(kFirstStartUnit));
            return firstStart();
        }
        return loadedFrom([&](const char* name) { return readString(key.handle(), name); });
    }

    void save(int unitIndex, const QString& lastFolder, const QString& format) const override {
        UserKey key;
        if (!key.create(keyPath(organization_, application_))) {
            return;
        }
        writeString(key.handle(), kLastDirKey, lastFolder);
        writeString(key.handle(), kUnitKey, QString::number(unitIndex));
        writeString(key.handle(), kFormatKey, format);
    }

  private:
    QString organization_;
    QString application_;
};

}  // namespace

std::unique_ptr<SettingsStore> makeSettingsStore(const QString& organization,
                                                 const QString& application) {
    return std::make_unique<RegistrySettingsStore>(organization, application);
}

}  // namespace quenlix
