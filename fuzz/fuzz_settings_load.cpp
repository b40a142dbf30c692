// Fuzz target: the settings load (settings/SettingsStore.h) from an arbitrary settings file.
// The input is written as the user's settings file, the store loads it, and what the receiver got
// is checked: the last folder first, then the unit, or a SettingsTypeError; a missing or empty
// unit is written as "2" and delivered as 2; any other unit is the text-to-integer of its text.
// A value QSettings would decode as a typed one ("@Variant(...)" and the like) reaches the store
// as "@Invalid()" (SerializedValues.h); the independent reader reads the file with the same
// replacement, and no typed value may be left in it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "IntegerText.h"
#include "SerializedValues.h"
#include "SettingsStore.h"

using quenlix::SettingsReceiver;
using quenlix::SettingsStore;
using quenlix::SettingsTypeError;

namespace {

struct RecordingReceiver : SettingsReceiver {
    std::vector<QString> folders;
    std::vector<int> units;
    int order = 0;  // 1 after the folder, 2 after the unit
    void receiveLastFolder(const QString& folder) override {
        FUZZ_CHECK(order == 0);
        order = 1;
        folders.push_back(folder);
    }
    void receiveUnit(int index) override {
        FUZZ_CHECK(order == 1);
        order = 2;
        units.push_back(index);
    }
};

// Where the private settings folder goes: a memory file system where the machine has one. A load
// that writes the first-start unit syncs the file to the disk, and on a disk that wait took most
// of a run.
QString configFolderTemplate() {
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString parent =
        memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return parent + QStringLiteral("/quenlix-fuzz-settings-XXXXXX");
}

// The user's settings live in a private temporary folder, removed when the run ends.
QTemporaryDir& configFolder() {
    static QTemporaryDir folder(configFolderTemplate());
    return folder;
}

// QSettings keeps a parsed file in a cache after its last reader has gone, unless the file was
// empty when last read; a later input's file pushes it out. So a run would allocate more than it
// frees, and libFuzzer answers such a run by running the input again and scanning the whole heap
// for leaks: that, not the target, took most of the time. Reading the emptied file once more
// drops the parsed file within the run, and the file goes.
void forgetSettingsFile(const QString& path) {
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    { QSettings emptied(path, QSettings::IniFormat); }
    QFile::remove(path);
}

unsigned long iteration = 0;

// What the store may hand to QSettings: its text with typed values replaced, and no typed value
// found in that again.
QByteArray harmlessText(const QByteArray& text) {
    const std::optional<QByteArray> replaced = quenlix::withTypedValuesInvalidated(text);
    if (!replaced) {
        return text;
    }
    FUZZ_CHECK(!quenlix::withTypedValuesInvalidated(*replaced));
    return *replaced;
}

// A value as QSettings reads it from a file without typed values: text, a list of texts, or no
// value ("@Invalid()"), also as an item of a list.
bool isUntyped(const QVariant& value) {
    if (!value.isValid() || value.typeId() == QMetaType::QString ||
        value.typeId() == QMetaType::QStringList) {
        return true;
    }
    if (value.typeId() != QMetaType::QVariantList) {
        return false;
    }
    for (const QVariant& item : value.toList()) {
        if (item.isValid() && item.typeId() != QMetaType::QString) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(configFolder().isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder().path());
    QDir(configFolder().path()).mkpath(QStringLiteral("Trovald"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A new application name every time: QSettings caches parsed files by name and would not
    // notice a rewrite of the same size within the clock's resolution.
    const QString application = QStringLiteral("Fuzz%1").arg(++iteration);
    const QString path =
        configFolder().filePath(QStringLiteral("Trovald/") + application + QStringLiteral(".conf"));
    // The same bytes once more under another name, for an independent reader: QSettings shares
    // a parsed file between its objects, and only the first to parse it sees a format error.
    // Its copy has the typed values replaced already, as the store replaces them in its file.
    const QString copyPath = configFolder().filePath(application + QStringLiteral(".ini"));
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray harmless = harmlessText(text);
    for (const auto& [name, bytes] : {std::pair{path, text}, std::pair{copyPath, harmless}}) {
        QFile file(name);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    // A file QSettings finds malformed is still read as far as it goes (like the registry, the
    // store knows no format errors): the independent reader sees the same values.
    QVariant storedFolder;
    QVariant storedUnit;
    bool folderNotText = false;  // present, but not a string (also a value that does not decode)
    bool unitNotText = false;
    {
        QSettings reader(copyPath, QSettings::IniFormat);
        for (const QString& key : reader.allKeys()) {
            FUZZ_CHECK(isUntyped(reader.value(key)));
        }
        storedFolder = reader.value(SettingsStore::kLastDirKey);
        storedUnit = reader.value(SettingsStore::kUnitKey);
        folderNotText = reader.contains(SettingsStore::kLastDirKey) &&
                        storedFolder.typeId() != QMetaType::QString;
        unitNotText =
            reader.contains(SettingsStore::kUnitKey) && storedUnit.typeId() != QMetaType::QString;
    }

    RecordingReceiver receiver;
    bool typeError = false;
    try {
        SettingsStore(QStringLiteral("Trovald"), application).load(receiver);
    } catch (const SettingsTypeError&) {
        typeError = true;
    }
    const auto isText = [](const QVariant& v) { return v.typeId() == QMetaType::QString; };
    if (typeError) {
        // The value that is not a string, and everything after it, is not delivered.
        FUZZ_CHECK(receiver.order < 2);
        FUZZ_CHECK((receiver.order == 0) == folderNotText);
        FUZZ_CHECK(unitNotText || receiver.order == 0);
    } else {
        FUZZ_CHECK(receiver.order == 2);
        FUZZ_CHECK(!folderNotText && !unitNotText);
        FUZZ_CHECK(receiver.folders[0] == (isText(storedFolder) ? storedFolder.toString() : ""));
        if (isText(storedUnit) && !storedUnit.toString().isEmpty()) {
            FUZZ_CHECK(receiver.units[0] == quenlix::textToInt(storedUnit.toString()));
        } else {
            FUZZ_CHECK(receiver.units[0] == SettingsStore::kFirstStartUnit);
            QSettings reader(path, QSettings::IniFormat);
            FUZZ_CHECK(reader.value(SettingsStore::kUnitKey).toString() == QStringLiteral("2"));
        }
    }
    forgetSettingsFile(path);
    forgetSettingsFile(copyPath);
    return 0;
}
