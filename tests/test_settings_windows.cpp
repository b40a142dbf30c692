/*
 * Runs the settings store against the real Windows registry and checks what it loads, what it
 * saves and what it leaves alone. Each case builds a key of its own, seeds it with raw registry
 * calls, then drives a store opened on the same organisation and application name. Loads are
 * flattened into a list of strings so that values, their absence and a refusal compare in one
 * step. Saves are checked by reading the registry directly, so that a mistake shared by the
 * store's reading and writing cannot hide.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SettingsStore.h"

using quenlix::LoadedSettings;
using quenlix::SettingsStore;

namespace {

using Calls = std::vector<std::string>;

// A key of its own for each test, under HKEY_CURRENT_USER\Software\Trovald, removed afterwards
// (and its namesake under HKEY_LOCAL_MACHINE, where a test puts one).
class TestKey {
  public:
    // The process id keeps parallel test runs apart and the counter separates keys within one run:
    // the first key of process 4120 is QuenlixTest4120-1. path_ is built from application_, so
    // application_ must stay declared before it.
    TestKey()
        : application_(
              QStringLiteral("QuenlixTest%1-%2").arg(GetCurrentProcessId()).arg(++counter_)),
          path_(L"Software\\Trovald\\" + application_.toStdWString()) {}
    ~TestKey() {
        // The results are ignored because a key may not be there: most tests put nothing under
        // HKEY_LOCAL_MACHINE.
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    // A copy would carry the same path, and its destructor would delete the key while the original
    // still uses it.
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    std::unique_ptr<SettingsStore> store() const {
        return quenlix::makeSettingsStore(QStringLiteral("Trovald"), application_);
    }

    // The byte count goes to the registry unchanged, so for strings it has to include the
    // terminating null. A failed ASSERT_EQ leaves only this helper; the calling test runs on.
    void set(const wchar_t* name, DWORD type, const void* data, DWORD bytes,
             HKEY root = HKEY_CURRENT_USER) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void setString(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ,
                   HKEY root = HKEY_CURRENT_USER) const {
        set(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
            root);
    }

    // The value's type and text as the registry holds it; nothing when it is missing.
    struct Stored {
        DWORD type;
        std::wstring text;
        // Compares type and text together, so the right text under the wrong registry type still
        // fails a test.
        bool operator==(const Stored&) const = default;
    };
    std::optional<Stored> stored(const wchar_t* name) const {
        DWORD type = 0;
        DWORD bytes = 0;
        // With no data buffer this call only reports the size needed; a missing key or value ends
        // here as nullopt.
        if (RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), name, RRF_RT_ANY, &type, nullptr,
                         &bytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The size is in bytes, the buffer in characters. One zeroed character is added, so L"2"
        // with its terminator, 4 bytes, gets room for 3.
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1);
        bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (RegGetValueW(HKEY_CURRENT_USER, path_.c_str(), name, RRF_RT_ANY, &type, data.data(),
                         &bytes) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // Built from a pointer, the text ends at the first null, which drops the terminator and
        // the spare characters.
        return Stored{type, std::wstring(data.data())};
    }

  private:
    static inline int counter_ = 0;
    QString application_;
    std::wstring path_;
};

// What a load gave, in the order it reads the values, and "refused" for a value of the wrong type.
Calls loadCalls(const TestKey& key) {
    // Every call opens a new store, so a second load can only agree with the first through what
    // the registry holds.
    const LoadedSettings loaded = key.store()->load();
    Calls calls;
    // A folder that is present but empty still gives "lastdir:"; only an absent optional leaves
    // the entry out.
    if (loaded.lastFolder) {
        calls.push_back("lastdir:" + loaded.lastFolder->toStdString());
    }
    if (loaded.unit) {
        calls.push_back("unit:" + std::to_string(*loaded.unit));
    }
    if (!loaded.typeError.isEmpty()) {
        calls.push_back("refused");
    }
    return calls;
}

TEST(RegistryStoreLoad, FirstStartWritesRamanShiftAtOnceAndDeliversIt) {
    TestKey key;
    EXPECT_EQ(loadCalls(key), (Calls{"lastdir:", "unit:2"}));
    EXPECT_EQ(key.stored(L"x-einheit"), (TestKey::Stored{REG_SZ, L"2"}));
    // The load delivers an empty folder but does not store one; only the unit is written.
    EXPECT_EQ(key.stored(L"lastdir"), std::nullopt);
    EXPECT_EQ(loadCalls(key), (Calls{"lastdir:", "unit:2"}));
}

// Strings are taken as written: nothing that starts with "@" is decoded, an empty or missing unit
// is the first start's, and a value of another type stops the load there.
TEST(RegistryStoreLoad, DeliversTheStoredStringsAsTheyAre) {
    // Declared outside the table because the lambdas capture it by reference and run later, in the
    // loop.
    const DWORD number = 1;
    const struct {
        const char* name;
        std::function<void(const TestKey&)> store;
        Calls expected;
    } cases[] = {
        {"both strings",
         [](const TestKey& k) {
             k.setString(L"lastdir", L"C:\\Daten\\Проба_漢字");
             k.setString(L"x-einheit", L"1");
         },
         {"lastdir:C:\\Daten\\Проба_漢字", "unit:1"}},
        {"at signs",
         [](const TestKey& k) {
             k.setString(L"lastdir", L"@Invalid()");
             k.setString(L"x-einheit", L"1");
         },
         {"lastdir:@Invalid()", "unit:1"}},
        {"expandable string, not expanded",
         [](const TestKey& k) { k.setString(L"lastdir", L"%TEMP%\\x", REG_EXPAND_SZ); },
         {"lastdir:%TEMP%\\x", "unit:2"}},
        {"empty unit",
         [](const TestKey& k) { k.setString(L"x-einheit", L""); },
         {"lastdir:", "unit:2"}},
        {"unit as a number",
         [&](const TestKey& k) {
             k.setString(L"lastdir", L"C:\\a");
             // The same 1 that is accepted as a string is refused as a REG_DWORD. The folder is
             // read first and is therefore still delivered.
             k.set(L"x-einheit", REG_DWORD, &number, sizeof number);
         },
         {"lastdir:C:\\a", "refused"}},
        {"folder as a number",
         [&](const TestKey& k) { k.set(L"lastdir", REG_DWORD, &number, sizeof number); },
         {"refused"}},
        {"folder as a list",
         [](const TestKey& k) { k.set(L"lastdir", REG_MULTI_SZ, L"a\0b\0", 10); },
         {"refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new key for each case, so no value is left over from the case before.
        TestKey key;
        c.store(key);
        EXPECT_EQ(loadCalls(key), c.expected);
    }
}

// QSettings would fill a value the user lacks from HKEY_LOCAL_MACHINE; the store reads the user's
// key alone.
TEST(RegistryStoreLoad, IgnoresTheMachinesKey) {
    TestKey key;
    // Writing here normally needs administrator rights; without them the setup's own assertion
    // fails the test.
    key.setString(L"lastdir", L"C:\\system", REG_SZ, HKEY_LOCAL_MACHINE);
    key.setString(L"x-einheit", L"0", REG_SZ, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(loadCalls(key), (Calls{"lastdir:", "unit:2"}));
    // Makes sure the user's key exists with an unrelated value in it, so the second load covers a
    // key that is present but lacks lastdir.
    key.setString(L"other", L"o");
    EXPECT_EQ(loadCalls(key), (Calls{"lastdir:", "unit:2"}));
}

TEST(RegistryStoreSave, WritesBothAsPlainStringsAndKeepsOtherValues) {
    const struct {
        int unit;
        QString folder;
        std::wstring unitText;
        std::wstring folderText;
    } cases[] = {
        {0, QStringLiteral("C:\\Daten"), L"0", L"C:\\Daten"},
        {-1, QString(), L"-1", L""},
        {2, QStringLiteral("@Z:\\Проба"), L"2", L"@Z:\\Проба"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        TestKey key;
        // Put there before the save, to show that saving replaces its own two values without
        // clearing the key.
        key.setString(L"other", L"o");
        key.store()->save(c.unit, c.folder);
        EXPECT_EQ(key.stored(L"x-einheit"), (TestKey::Stored{REG_SZ, c.unitText}));
        EXPECT_EQ(key.stored(L"lastdir"), (TestKey::Stored{REG_SZ, c.folderText}));
        EXPECT_EQ(key.stored(L"other"), (TestKey::Stored{REG_SZ, L"o"}));
        // Closes the round trip: -1 and a null folder, stored as "-1" and an empty string, come
        // back as "unit:-1" and "lastdir:".
        EXPECT_EQ(loadCalls(key),
                  (Calls{"lastdir:" + c.folder.toStdString(), "unit:" + std::to_string(c.unit)}));
    }
}

}  // namespace
