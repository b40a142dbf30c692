// Fuzz target: the settings store (settings/SettingsStore.h) on an arbitrary settings file.
// The input is written as the user's settings file and the store loads it: the last folder comes
// first, then the unit, or a type error; a missing or empty unit is delivered as 2; any
// other unit is the text-to-integer of its text; the load leaves the file's bytes and time as
// they were. Then the store saves a folder made of the input's first bytes: a load gives back
// exactly what was saved, and a second save of the same values changes nothing.
//
// Where QSettings can read the file without decoding a typed value (no "@" in it, and no escape
// that could make one), QSettings is the independent reader: the store loads what QSettings
// reads, and after the save QSettings reads the saved values and every other key as before.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>

#include <sys/stat.h>

#include "FuzzCheck.h"
#include "IntegerText.h"
#include "SettingsStore.h"

using quenlix::LoadedSettings;
using quenlix::SettingsStore;

namespace {

// Where the private settings folder goes: a memory file system where the machine has one, as the
// save writes a file in every run.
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
// for leaks. Reading the emptied file once more drops the parsed file within the run.
void forgetSettingsFile(const QString& path) {
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    { QSettings emptied(path, QSettings::IniFormat); }
    QFile::remove(path);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

timespec modificationTime(const QString& path) {
    struct stat status {};
    FUZZ_CHECK(stat(QFile::encodeName(path).constData(), &status) == 0);
    return status.st_mtim;
}

// Whether QSettings could meet a value that starts with "@": only through an "@" or an escaped
// number ("\x40", "\100").
bool qsettingsCanReadSafely(const QByteArray& text) {
    if (text.contains('@')) {
        return false;
    }
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const char next = text[i + 1];
        if (text[i] == '\\' && (next == 'x' || (next >= '0' && next <= '7'))) {
            return false;
        }
    }
    return true;
}

// After the file's byte order mark QSettings keeps blanks or a second mark in the first line's
// key, but only while that line is the first. The store leaves such a key line first, except where
// it must put a new header above it (the line runs to the end of the file): there the user's key
// shows under another name afterwards (a known difference, left), and the comparison of the
// user's other keys before and after the save is skipped.
bool headerAboveTheFirstLinesKey(const QByteArray& text, const QByteArray& saved) {
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray rest = text.mid(mark.size());
    return text.startsWith(mark) &&
           (rest.startsWith(mark) || rest.startsWith(' ') || rest.startsWith('\t') ||
            rest.startsWith('\v') || rest.startsWith('\f')) &&
           saved.startsWith(mark + "[General]");
}

// Every key's value as QSettings reads the file (a copy under a name of its own: QSettings caches
// parsed files by name).
QVariantMap qsettingsView(const QString& path, const QByteArray& bytes) {
    writeFile(path, bytes);
    QVariantMap values;
    {
        QSettings reader(path, QSettings::IniFormat);
        for (const QString& key : reader.allKeys()) {
            values.insert(key, reader.value(key));
        }
    }
    forgetSettingsFile(path);
    return values;
}

bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// The load against QSettings' reading of the same file.
void checkLoadAgainst(const QVariantMap& view, const LoadedSettings& loaded, bool typeError) {
    const QVariant folder = view.value(SettingsStore::kLastDirKey);
    const QVariant unit = view.value(SettingsStore::kUnitKey);
    const bool folderNotText = view.contains(SettingsStore::kLastDirKey) && !isText(folder);
    const bool unitNotText = view.contains(SettingsStore::kUnitKey) && !isText(unit);
    if (typeError) {
        FUZZ_CHECK(!loaded.unit);
        FUZZ_CHECK(!loaded.lastFolder == folderNotText);
        FUZZ_CHECK(unitNotText || !loaded.lastFolder);
        return;
    }
    FUZZ_CHECK(!folderNotText && !unitNotText);
    FUZZ_CHECK(loaded.lastFolder && loaded.unit);
    FUZZ_CHECK(*loaded.lastFolder == (isText(folder) ? folder.toString() : QString()));
    const QString unitText = isText(unit) ? unit.toString() : QString();
    FUZZ_CHECK(*loaded.unit == (unitText.isEmpty() ? SettingsStore::kFirstStartUnit
                                                   : quenlix::textToInt(unitText)));
}

void removeKeysReadAsOurs(QVariantMap& values) {
    for (auto it = values.begin(); it != values.end();) {
        const QString tidied = it.key().split(u'/', Qt::SkipEmptyParts).join(u'/');
        if (tidied == QLatin1String(SettingsStore::kLastDirKey) ||
            tidied == QLatin1String(SettingsStore::kUnitKey)) {
            it = values.erase(it);
        } else {
            ++it;
        }
    }
}

unsigned long iteration = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(configFolder().isValid());
    // The store finds the user's config folder here.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder().path()));
    QDir(configFolder().path()).mkpath(QStringLiteral("Trovald"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString application = QStringLiteral("Fuzz%1").arg(++iteration);
    const QString path =
        configFolder().filePath(QStringLiteral("Trovald/") + application + QStringLiteral(".conf"));
    const QString copyPath = configFolder().filePath(application + QStringLiteral(".ini"));
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    writeFile(path, text);
    const timespec writtenAt = modificationTime(path);

    const std::unique_ptr<SettingsStore> store =
        quenlix::makeSettingsStore(QStringLiteral("Trovald"), application);
    const LoadedSettings loaded = store->load();
    const bool typeError = !loaded.typeError.isEmpty();
    // The unit is read after the folder, and only where the folder is a string.
    FUZZ_CHECK(!loaded.unit || loaded.lastFolder);
    FUZZ_CHECK(typeError || (loaded.lastFolder && loaded.unit));
    FUZZ_CHECK(readFile(path) == text);
    const timespec loadedAt = modificationTime(path);
    FUZZ_CHECK(loadedAt.tv_sec == writtenAt.tv_sec && loadedAt.tv_nsec == writtenAt.tv_nsec);

    const bool oracle = qsettingsCanReadSafely(text);
    QVariantMap before;
    if (oracle) {
        before = qsettingsView(copyPath, text);
        checkLoadAgainst(before, loaded, typeError);
    }

    const QString savedFolder = QString::fromUtf8(text.left(48)) + QStringLiteral("@\";,=\\ \t");
    const int savedUnit = loaded.unit.value_or(-1);
    store->save(savedUnit, savedFolder);
    const QByteArray saved = readFile(path);
    const LoadedSettings again = store->load();
    FUZZ_CHECK(again.lastFolder == savedFolder && again.unit == savedUnit);
    FUZZ_CHECK(again.typeError.isEmpty());
    store->save(savedUnit, savedFolder);
    FUZZ_CHECK(readFile(path) == saved);

    if (oracle) {
        QVariantMap after = qsettingsView(copyPath, saved);
        FUZZ_CHECK(after.value(SettingsStore::kLastDirKey) == QVariant(savedFolder));
        FUZZ_CHECK(after.value(SettingsStore::kUnitKey) == QVariant(QString::number(savedUnit)));
        // QSettings looks a key up with its slashes tidied, so "/lastdir" in the file shows the
        // value of "lastdir": such keys show the store's values, all others stay as they were.
        removeKeysReadAsOurs(before);
        removeKeysReadAsOurs(after);
        FUZZ_CHECK(after == before || headerAboveTheFirstLinesKey(text, saved));
    }
    QFile::remove(path);
    return 0;
}
