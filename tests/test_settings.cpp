#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <climits>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "IntegerText.h"
#include "SettingsFile.h"
#include "SettingsStore.h"
#include "TempConfig.h"

using quenlix::LoadedSettings;
using quenlix::makeSettingsStore;
using quenlix::SettingsStore;
using quenlix::textToInt;

namespace {

TEST(TextToInt, ReadsTheLeadingNumberLikeTheStoredTextsNeedIt) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"7", 7},
        {"2", 2},
        {"-1", -1},
        {"+1", 1},
        {" 1", 1},
        {"\t 2", 2},
        {"2x", 2},
        {"12 3", 12},
        {"abc", 0},
        {"", 0},
        {" ", 0},
        {"-", 0},
        {"- 1", 0},
        {"$2", 2},
        {"$ff", 255},
        {"$FFg", 255},
        {"0x2", 2},
        {"0X1f", 31},
        {"0x", 0},
        {"$", 0},
        {"-$10", -16},
        {"0009", 9},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
        {"$FFFFFFFFFF", INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textToInt(QString::fromUtf8(c.text)), c.expected) << "text \"" << c.text << "\"";
    }
}

using Calls = std::vector<QString>;

// The values a load gave, in the order it reads them.
Calls valuesOf(const LoadedSettings& loaded) {
    Calls calls;
    if (loaded.lastFolder) {
        calls.push_back("lastdir:" + *loaded.lastFolder);
    }
    if (loaded.unit) {
        calls.push_back("unit:" + QString::number(*loaded.unit));
    }
    return calls;
}

// A load that is expected to meet no value of the wrong type.
Calls loadCalls() {
    const LoadedSettings loaded = makeSettingsStore()->load();
    EXPECT_EQ(loaded.typeError, QString()) << loaded.typeError.toStdString();
    return valuesOf(loaded);
}

TEST(SettingsStoreLoad, FirstStartWritesRamanShiftAtOnceAndDeliversIt) {
    TempConfig config;
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:", "unit:2"}));
    ASSERT_TRUE(config.fileExists());
    EXPECT_EQ(config.storedString("x-einheit"), "2");
    EXPECT_FALSE(config.stored("lastdir").isValid()) << "the load writes the unit only";
}

TEST(SettingsStoreLoad, DeliversTheStoredTextsAsTheyRead) {
    const struct {
        QByteArray file;
        Calls expected;
    } cases[] = {
        {"lastdir=/data/spe\nx-einheit=1\n", {"lastdir:/data/spe", "unit:1"}},
        {"x-einheit=abc\n", {"lastdir:", "unit:0"}},
        {"x-einheit=2x\n", {"lastdir:", "unit:2"}},
        {"x-einheit=7\n", {"lastdir:", "unit:7"}},
        {"x-einheit=-1\n", {"lastdir:", "unit:-1"}},
        {"lastdir=\nx-einheit=0\n", {"lastdir:", "unit:0"}},
        {"lastdir=\"/data/a, b\"\nx-einheit=\" 1\"\n", {"lastdir:/data/a, b", "unit:1"}},
        // Only the key itself, at the top level, counts.
        {"lastdir=/data\nlastdir/=/a\n/x-einheit=7\n[]\nlastdir=/b\nx-einheit=1\n",
         {"lastdir:/data", "unit:2"}},
        // A section header after a comment, with blanks before it, is one all the same.
        {"x-einheit=1\n;c\n [Alt]\nlastdir=/a\n", {"lastdir:", "unit:1"}},
        // UTF-8 is decoded through the whole value, as QSettings does: a character split by a
        // quote is one, and a byte order mark is dropped at the start of the first text only.
        {"lastdir=\"/m\xC3\"\xA4ssung\nx-einheit=1\n", {"lastdir:/m\u00E4ssung", "unit:1"}},
        {"lastdir=\\t\xEF\xBB\xBF/a\xEF\xBB\xBF\nx-einheit=1\n", {"lastdir:\t/a\uFEFF", "unit:1"}},
        // Trailing blanks go but for those an escape gives or that come before an escape.
        {"x-einheit=\\t\r\n", {"lastdir:", "unit:0"}},
        {"lastdir=a \\x20 \nx-einheit=\\t1\n", {"lastdir:a  ", "unit:1"}},
        {"lastdir=a \\q \nx-einheit=1\n", {"lastdir:a ", "unit:1"}},
        {"lastdir=a \\\n\nx-einheit=1\n", {"lastdir:a ", "unit:1"}},
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.write(c.file);
        EXPECT_EQ(loadCalls(), c.expected) << c.file.toStdString();
        EXPECT_NE(config.storedString("x-einheit"), "2")
            << "a stored unit is not replaced: " << c.file.toStdString();
    }
}

// After the file's byte order mark, blanks before the first line's key are part of it, as
// QSettings reads them: " lastdir" is another key. On later lines they are not.
TEST(SettingsStoreLoad, BlanksAfterTheByteOrderMarkBelongToTheFirstKey) {
    const struct {
        QByteArray file;
        Calls expected;
    } cases[] = {
        {"\xEF\xBB\xBFlastdir=/a\nx-einheit=1\n", {"lastdir:/a", "unit:1"}},
        {"\xEF\xBB\xBF lastdir=/a\nx-einheit=1\n", {"lastdir:", "unit:1"}},
        {"\xEF\xBB\xBF\flastdir=/a\nx-einheit=1\n", {"lastdir:", "unit:1"}},
        {"\xEF\xBB\xBFx-einheit=1\n lastdir=/a\n", {"lastdir:/a", "unit:1"}},
        {"\xEF\xBB\xBF [Alt]\nlastdir=/a\n[General]\nx-einheit=1\n", {"lastdir:", "unit:1"}},
        // A second mark is the first character of the key after it; one at a later line's start
        // is dropped.
        {"\xEF\xBB\xBF\xEF\xBB\xBFlastdir=/a\nx-einheit=1\n", {"lastdir:", "unit:1"}},
        {"x-einheit=1\n\xEF\xBB\xBFlastdir=/a\n", {"lastdir:/a", "unit:1"}},
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.writeExactly(c.file);
        EXPECT_EQ(loadCalls(), c.expected) << c.file.toStdString();
    }
}

// The load delivers the first-start unit but leaves the existing file alone; the close writes it.
TEST(SettingsStoreLoad, AnEmptyUnitCountsAsMissing) {
    TempConfig config;
    config.write("lastdir=/data\nx-einheit=\n");
    const QByteArray before = config.bytes();
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:/data", "unit:2"}));
    EXPECT_EQ(config.bytes(), before);
    makeSettingsStore()->save(2, QStringLiteral("/data"));
    EXPECT_EQ(config.storedString("x-einheit"), "2");
}

TEST(SettingsStoreLoad, AValueThatIsNoStringStopsTheLoadThere) {
    const struct {
        QByteArray file;
        const char* message;
        Calls deliveredBefore;
    } cases[] = {
        {"lastdir=/data\nx-einheit=1, 2\n",
         "Ungültiger Datentyp für 'x-einheit'",
         {"lastdir:/data"}},
        {"lastdir=/data\nx-einheit=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)\n",
         "Ungültiger Datentyp für 'x-einheit'",
         {"lastdir:/data"}},
        {"lastdir=@ByteArray(/data)\nx-einheit=1\n", "Ungültiger Datentyp für 'lastdir'", {}},
        {"lastdir=a, b\n", "Ungültiger Datentyp für 'lastdir'", {}},
        {"lastdir=@Invalid()\n", "Ungültiger Datentyp für 'lastdir'", {}},
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.write(c.file);
        const LoadedSettings loaded = makeSettingsStore()->load();
        EXPECT_EQ(loaded.typeError.toStdString(), c.message)
            << "the error for " << c.file.toStdString();
        EXPECT_EQ(valuesOf(loaded), c.deliveredBefore) << c.file.toStdString();
        EXPECT_NE(config.storedString("x-einheit"), "2")
            << "a failed load writes no first-start unit: " << c.file.toStdString();
    }
}

// Values in Qt's typed "@" forms. A "@Variant(" holds the bytes of a QDataStream: a type number,
// then the value; 9 is a list whose count comes next, 10 a string (count of bytes, UTF-16).
// Written as the INI file has them: "\0" is a zero byte, "\t" the 9, "(" the count's high byte.
#define HUGE_LIST "@Variant(\\0\\0\\0\\t(\\0\\0\\0\\x1)"
#define TEXT_7 "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\0\\x37)"
#define TEXT_SLASH "\\x40Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\0/)"

// Found by the settings fuzzer: a value of a 50-byte file, "@Variant(" with a list count of some
// 670 million, made QSettings ask for over 20 GB as it parsed the file's section. The store reads
// the file itself and decodes no typed value, wherever it stands and also when an escape spells
// its "@": one of its own values is refused, the rest of the file is read, and the file stays as
// it was.
TEST(SettingsStoreLoad, ATypedValueIsRefusedUndecodedAndTheFileStaysAsItWas) {
    const struct {
        QByteArray file;  // complete, section headers included
        Calls expected;
        const char* error;  // the refusal, nullptr when the load goes through
    } cases[] = {
        // The fuzzer's file as found: the value sits under a section of its own.
        {QByteArray::fromBase64(
             "W0dlbmVyYWj/XQp49S1laW5oZWl0PUBWYXJpYW50KFwwXDBcMFx0KFwwXDBcMFx4MSkK"),
         {"lastdir:", "unit:2"},
         nullptr},
        {"[General]\nlastdir=/data\nx-einheit=" HUGE_LIST "\n",
         {"lastdir:/data"},
         "Ungültiger Datentyp für 'x-einheit'"},
        {"[General]\nx-einheit=" HUGE_LIST "\nlastdir=/after\n",
         {"lastdir:/after"},
         "Ungültiger Datentyp für 'x-einheit'"},
        {"[General]\nlastdir=\"" HUGE_LIST "\"\n", {}, "Ungültiger Datentyp für 'lastdir'"},
        {"[General]\nlastdir=/data, " HUGE_LIST "\n", {}, "Ungültiger Datentyp für 'lastdir'"},
        // Would decode to the texts "7" and "/" and be taken for them.
        {"[General]\nlastdir=/data\nx-einheit=" TEXT_7 "\n",
         {"lastdir:/data"},
         "Ungültiger Datentyp für 'x-einheit'"},
        {"[General]\nlastdir=" TEXT_SLASH "\nx-einheit=1\n",
         {},
         "Ungültiger Datentyp für 'lastdir'"},
        {"[General]\nlastdir=@ByteArray(/data)\n", {}, "Ungültiger Datentyp für 'lastdir'"},
        {"[General]\nlastdir=@DateTime(\\0\\0\\0\\x10)\n", {}, "Ungültiger Datentyp für 'lastdir'"},
        {"[General]\nlastdir=/data\nx-einheit=1\n\n[Alt]\nrect=@Rect(1 2 3 4)\nlist=" HUGE_LIST
         "\nname=\"a, b\"\n",
         {"lastdir:/data", "unit:1"},
         nullptr},
        // Text: a doubled "@" stands for one.
        {"[General]\nlastdir=@@home\nx-einheit=1\n", {"lastdir:@home", "unit:1"}, nullptr},
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.writeExactly(c.file);
        const LoadedSettings loaded = makeSettingsStore()->load();
        EXPECT_EQ(loaded.typeError.toStdString(), c.error ? c.error : "")
            << "the error for " << c.file.toStdString();
        EXPECT_EQ(valuesOf(loaded), c.expected) << c.file.toStdString();
        EXPECT_EQ(config.bytes(), c.file) << "the load changed the file";
    }
}

// What a load or a save could change of the settings file's entry: its kind, size, time and bytes
// (without following a link).
struct EntryState {
    mode_t mode = 0;
    off_t size = 0;
    timespec modified{};
    QByteArray bytes;  // of a regular file
    bool operator==(const EntryState& other) const {
        return mode == other.mode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && bytes == other.bytes;
    }
};

EntryState entryState(const QString& path) {
    struct stat status {};
    EntryState state;
    if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return state;
    }
    state.mode = status.st_mode;
    state.size = status.st_size;
    state.modified = status.st_mtim;
    if (S_ISREG(status.st_mode)) {
        QFile file(path);
        state.bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return state;
}

// Back-dates the entry, so that any write would show in its time.
void backDate(const QString& path) {
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
              0);
}

// Bytes that are no INI text, the same in every run.
QByteArray binaryBytes(qsizetype size) {
    std::mt19937 random(20261217);
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// An INI file of exactly this size: the two values, then a comment line filling it up.
QByteArray paddedFile(qsizetype size) {
    QByteArray file = "[General]\nlastdir=/big\nx-einheit=1\n;";
    file += QByteArray(size - file.size() - 1, 'x') + '\n';
    return file;
}

constexpr qsizetype kLimit = quenlix::kSettingsFileLimit;

// Every key but the store's two, as QSettings reads these bytes.
QVariantMap otherKeysAsQSettingsReadsThem(const QByteArray& bytes) {
    QVariantMap values = valuesAsQSettingsReads(bytes);
    values.remove(QLatin1String(SettingsStore::kLastDirKey));
    values.remove(QLatin1String(SettingsStore::kUnitKey));
    return values;
}

// Whatever the file holds or is, the load never blocks, never changes it and never decodes a
// typed value; a close writes the two values into a regular file of up to the limit's size and
// keeps every other byte of it, and leaves anything else alone.
TEST(SettingsStore, AnyFileIsLoadedWithoutChangeAndSavedWithOnlyTheTwoValuesChanged) {
    const QByteArray binary = binaryBytes(65536);
    const QByteArray saved = "[General]\nlastdir=/new\nx-einheit=0\n";
    const struct {
        const char* name;
        std::function<void(const TempConfig&)> make;
        Calls expected;
        // The file after save(0, "/new"); nullopt: the entry is left exactly as it was.
        std::optional<QByteArray> afterSave;
    } cases[] = {
        {"typed values in two sections",
         [](const TempConfig& c) {
             c.writeExactly("[General]\nlastdir=/data\nx-einheit=" HUGE_LIST
                            "\n\n[Alt]\nlist=" HUGE_LIST "\nwhen=@DateTime(\\0\\0)\n");
         },
         {"lastdir:/data", "refused"},
         "[General]\nlastdir=/new\nx-einheit=0\n\n[Alt]\nlist=" HUGE_LIST
         "\nwhen=@DateTime(\\0\\0)\n"},
        {"garbage",
         [](const TempConfig& c) { c.writeExactly("}{ no ini\n[Gen(t\n===\nx-einheit\n"); },
         {"lastdir:", "unit:2"},
         saved + "}{ no ini\n[Gen(t\n===\nx-einheit\n"},
        {"binary",
         [&](const TempConfig& c) { c.writeExactly(binary); },
         {"lastdir:", "unit:2"},
         saved + binary},
        {"binary after the values",
         [&](const TempConfig& c) {
             c.writeExactly("[General]\nlastdir=/data\nx-einheit=1\n" + binary);
         },
         {"lastdir:/data", "unit:1"},
         saved + binary},
        {"at the size limit",
         [](const TempConfig& c) { c.writeExactly(paddedFile(kLimit)); },
         {"lastdir:/big", "unit:1"},
         paddedFile(kLimit).replace("lastdir=/big\nx-einheit=1", "lastdir=/new\nx-einheit=0")},
        {"one byte over the size limit",
         [](const TempConfig& c) { c.writeExactly(paddedFile(kLimit + 1)); },
         {},
         std::nullopt},
        {"huge",
         [](const TempConfig& c) { c.writeExactly(paddedFile(16 * kLimit)); },
         {},
         std::nullopt},
        {"FIFO",
         [](const TempConfig& c) {
             c.writeExactly("");
             QFile::remove(c.filePath());
             ASSERT_EQ(mkfifo(QFile::encodeName(c.filePath()).constData(), 0600), 0);
         },
         {},
         std::nullopt},
        {"link to /dev/zero",
         [](const TempConfig& c) {
             c.writeExactly("");
             QFile::remove(c.filePath());
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), c.filePath()));
         },
         {},
         std::nullopt},
        {"directory", [](const TempConfig& c) { c.makeUnopenable(); }, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempConfig config;
        c.make(config);
        backDate(config.filePath());
        const EntryState before = entryState(config.filePath());
        const LoadedSettings loaded = makeSettingsStore()->load();
        Calls calls = valuesOf(loaded);
        if (!loaded.typeError.isEmpty()) {
            calls.push_back("refused");
        }
        EXPECT_EQ(calls, c.expected);
        EXPECT_TRUE(entryState(config.filePath()) == before) << "the load changed the file";

        makeSettingsStore()->save(0, QStringLiteral("/new"));
        if (c.afterSave) {
            EXPECT_EQ(config.bytes(), *c.afterSave);
        } else {
            EXPECT_TRUE(entryState(config.filePath()) == before) << "the save changed the entry";
        }
    }
}

// What a close writes where the file holds more than the two values: each occurrence of a value
// is set in place, a missing one goes to the top of "[General]" (a new header at the top where
// there is none), and every other byte stays, line breaks, comments and byte order mark included.
TEST(SettingsStoreSave, SetsTheTwoValuesInPlaceAndKeepsEverythingElse) {
    const struct {
        const char* name;
        QByteArray file;
        QByteArray afterSave;
    } cases[] = {
        {"empty file", "", "[General]\nlastdir=/new\nx-einheit=0\n"},
        {"both in place, other lines kept",
         "; mine\n[General]\nalpha=1\nlastdir=/old ; old\nbeta=\"x, y\"\nx-einheit=2\n\n[Alt]\n"
         "lastdir=/alt\n",
         "; mine\n[General]\nalpha=1\nlastdir=/new; old\nbeta=\"x, y\"\nx-einheit=0\n\n[Alt]\n"
         "lastdir=/alt\n"},
        {"missing one goes under the header", "[Alt]\nk=v\n[General]\nx-einheit=1\nother=o\n",
         "[Alt]\nk=v\n[General]\nlastdir=/new\nx-einheit=0\nother=o\n"},
        {"keys before any section are top level", "lastdir=/old\n[Alt]\nx-einheit=1\n",
         "[General]\nx-einheit=0\nlastdir=/new\n[Alt]\nx-einheit=1\n"},
        {"every occurrence", "[General]\nlastdir=/a\n[general]\nlastdir=/b\nx-einheit=1\n",
         "[General]\nlastdir=/new\n[general]\nlastdir=/new\nx-einheit=0\n"},
        {"a value over two lines", "[General]\nlastdir=\"/a\n/b\"\nx-einheit=\\\n1\nz=1\n",
         "[General]\nlastdir=/new\nx-einheit=0\nz=1\n"},
        {"Windows line breaks", "[General]\r\nk=v\r\n",
         "[General]\r\nlastdir=/new\r\nx-einheit=0\r\nk=v\r\n"},
        // A header line that runs to the end could take lines after it into a quote.
        {"header without a line break", "[General]",
         "[General]\nlastdir=/new\nx-einheit=0\n[General]"},
        {"header in an open quote", "[General] \"\n",
         "[General]\nlastdir=/new\nx-einheit=0\n[General] \"\n"},
        {"byte order mark", "\xEF\xBB\xBFk=v\n",
         "\xEF\xBB\xBF[General]\nlastdir=/new\nx-einheit=0\nk=v\n"},
        // After the mark, QSettings keeps blanks or a second mark in the first line's key only
        // while that line is the first one: a key line there keeps its place.
        {"blanks after the mark", "\xEF\xBB\xBF k=v\nm=1\n",
         "\xEF\xBB\xBF k=v\n[General]\nlastdir=/new\nx-einheit=0\nm=1\n"},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFk=v\r\n",
         "\xEF\xBB\xBF\xEF\xBB\xBFk=v\r\n[General]\r\nlastdir=/new\r\nx-einheit=0\r\n"},
        {"a blank first line", "\xEF\xBB\xBF \nk=v\n",
         "\xEF\xBB\xBF[General]\nlastdir=/new\nx-einheit=0\n \nk=v\n"},
        {"blanks before a section", "\xEF\xBB\xBF [Alt]\nk=v\n",
         "\xEF\xBB\xBF[General]\nlastdir=/new\nx-einheit=0\n [Alt]\nk=v\n"},
        {"two marks before a section", "\xEF\xBB\xBF\xEF\xBB\xBF[Alt]\nk=v\n",
         "\xEF\xBB\xBF[General]\nlastdir=/new\nx-einheit=0\n\xEF\xBB\xBF[Alt]\nk=v\n"},
        {"a typed value of ours is replaced", "[General]\nx-einheit=" HUGE_LIST "\n",
         "[General]\nlastdir=/new\nx-einheit=0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempConfig config;
        config.writeExactly(c.file);
        makeSettingsStore()->save(0, QStringLiteral("/new"));
        EXPECT_EQ(config.bytes(), c.afterSave);
        EXPECT_EQ(config.storedString("lastdir"), "/new") << "as QSettings reads it";
        EXPECT_EQ(config.storedString("x-einheit"), "0") << "as QSettings reads it";
        EXPECT_EQ(otherKeysAsQSettingsReadsThem(config.bytes()),
                  otherKeysAsQSettingsReadsThem(c.file))
            << "the user's own keys keep their names and values";
    }
}

// The file must stay one that QSettings writes and reads alike: a folder is written as QSettings
// writes it, byte for byte, and loads again as it was.
TEST(SettingsStoreSave, WritesAFolderAsQSettingsWouldAndLoadsItAgain) {
    const QString folders[] = {
        QStringLiteral("/plain/path"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("a;b=c,d"),
        QStringLiteral("quote\" and back\\slash"),
        QStringLiteral("tab\tline\nreturn\rbell\a"),
        QStringLiteral("\x01"
                       "a\x1f"
                       "F\x02g"),
        QStringLiteral("/mess/Wellenlänge/€/\u00ff\u0100"),
        QString::fromUtf8("/emoji/\xF0\x9F\x98\x80/"),
        QStringLiteral("@home"),
        QStringLiteral("del\x7f"
                       "end"),
        QStringLiteral("\"quoted\""),
    };
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        QTemporaryDir reference;
        const QString referencePath = reference.filePath(QStringLiteral("reference.ini"));
        {
            QSettings written(referencePath, QSettings::IniFormat);
            written.setValue(QStringLiteral("lastdir"), folder);
            written.setValue(QStringLiteral("x-einheit"), QStringLiteral("1"));
        }
        QFile referenceFile(referencePath);
        ASSERT_TRUE(referenceFile.open(QIODevice::ReadOnly));

        TempConfig config;
        makeSettingsStore()->save(1, folder);
        EXPECT_EQ(config.bytes(), referenceFile.readAll());
        EXPECT_EQ(loadCalls(), (Calls{"lastdir:" + folder, "unit:1"}));
    }
}

// QSettings drops a byte order mark where it begins a run of plain text in a value, after an
// escape for one, though its own writer puts it there: the store writes the character escaped,
// and both read it back.
TEST(SettingsStoreSave, AByteOrderMarkInAFolderIsWrittenSoThatItLoadsAgain) {
    const QString folder = QString::fromUtf8(
        "\xEF\xBB\xBF/a\t\xEF\xBB\xBF"
        "b\xEF\xBB\xBF"
        "c");
    TempConfig config;
    makeSettingsStore()->save(1, folder);
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:" + folder, "unit:1"}));
    EXPECT_EQ(config.storedString("lastdir"), folder) << "as QSettings reads it";
}

// A save that changes nothing leaves the file's time as it was.
TEST(SettingsStoreSave, ASaveOfTheStoredValuesDoesNotTouchTheFile) {
    TempConfig config;
    config.writeExactly("[General]\nlastdir=/data\nx-einheit=1\n");
    backDate(config.filePath());
    const EntryState before = entryState(config.filePath());
    makeSettingsStore()->save(1, QStringLiteral("/data"));
    EXPECT_TRUE(entryState(config.filePath()) == before);
}

// A settings file kept elsewhere behind a link stays a link; the file it points to is written.
TEST(SettingsStoreSave, WritesThroughALinkToARegularFile) {
    TempConfig config;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("kept.conf"));
    config.writeExactly("");
    QFile::remove(config.filePath());
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlastdir=/data\nx-einheit=1\nmine=1\n");
    }
    ASSERT_TRUE(QFile::link(target, config.filePath()));
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:/data", "unit:1"}));
    makeSettingsStore()->save(0, QStringLiteral("/new"));
    EXPECT_TRUE(QFileInfo(config.filePath()).isSymLink());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[General]\nlastdir=/new\nx-einheit=0\nmine=1\n");
}

TEST(SettingsStoreLoad, AStoreThatCannotBeOpenedDeliversNothingAndWritesNothing) {
    TempConfig config;
    config.makeUnopenable();
    EXPECT_EQ(loadCalls(), Calls{});
}

TEST(SettingsStoreSave, WritesBothValuesAsStrings) {
    const struct {
        int unit;
        QString lastFolder;
    } cases[] = {
        {0, QStringLiteral("/data/spe")},
        {2, QString()},
        {-1, QStringLiteral("/mess/Wellenlänge, alt/@home")},
    };
    for (const auto& c : cases) {
        TempConfig config;
        makeSettingsStore()->save(c.unit, c.lastFolder);
        EXPECT_EQ(config.storedString("x-einheit"), QString::number(c.unit));
        EXPECT_EQ(config.storedString("lastdir"), c.lastFolder) << "an empty folder is written too";
        EXPECT_EQ(loadCalls(),
                  (Calls{"lastdir:" + c.lastFolder, "unit:" + QString::number(c.unit)}))
            << "what was saved loads again";
    }
}

// QSettings doubles a leading "@" when it writes a text, so a folder that starts with one is no
// typed value to the load; the file is written as before, byte for byte.
TEST(SettingsStoreSave, AFolderStartingWithAnAtSignIsWrittenDoubledAndLoadsAgain) {
    const struct {
        QString folder;
        QByteArray file;
    } cases[] = {
        {QStringLiteral("@home/spe"), "[General]\nlastdir=@@home/spe\nx-einheit=1\n"},
        {QStringLiteral("@"), "[General]\nlastdir=@@\nx-einheit=1\n"},
        {QStringLiteral("@@2"), "[General]\nlastdir=@@@2\nx-einheit=1\n"},
        {QStringLiteral("@Variant(x)"), "[General]\nlastdir=@@Variant(x)\nx-einheit=1\n"},
        {QStringLiteral("@Invalid()"), "[General]\nlastdir=@@Invalid()\nx-einheit=1\n"},
        {QStringLiteral("/mess/a, @b"), "[General]\nlastdir=\"/mess/a, @b\"\nx-einheit=1\n"},
    };
    for (const auto& c : cases) {
        TempConfig config;
        makeSettingsStore()->save(1, c.folder);
        EXPECT_EQ(config.bytes(), c.file) << c.folder.toStdString();
        EXPECT_EQ(loadCalls(), (Calls{"lastdir:" + c.folder, "unit:1"})) << c.folder.toStdString();
        EXPECT_EQ(config.bytes(), c.file)
            << "a load leaves it as it is: " << c.folder.toStdString();
    }
}

TEST(SettingsStoreSave, ReplacesWhatWasStored) {
    TempConfig config;
    config.write("lastdir=/old\nx-einheit=7\n");
    makeSettingsStore()->save(-1, QStringLiteral("/new"));
    EXPECT_EQ(config.storedString("x-einheit"), "-1");
    EXPECT_EQ(config.storedString("lastdir"), "/new");
}

TEST(SettingsStoreSave, AStoreThatCannotBeOpenedIsLeftAlone) {
    TempConfig config;
    config.makeUnopenable();
    makeSettingsStore()->save(1, QStringLiteral("/data"));
    EXPECT_TRUE(QFileInfo(config.filePath()).isDir());
}

// Found by the settings fuzzer: a malformed section header made QSettings report a
// format error as soon as the file was opened, and the store took that for a store it cannot
// open: it loaded nothing and saved nothing, so no choice of the user was kept again until the
// file was deleted by hand. Now such a file is read as far as it goes, and a save sets the two
// values in it.
TEST(SettingsStore, AMalformedFileIsReadAsFarAsItGoesAndReplacedOnSave) {
    TempConfig config;
    config.write("lastdir=/data\nx-einheit=1\n[Gen(t\n");
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:/data", "unit:1"}));
    makeSettingsStore()->save(0, QStringLiteral("/new"));
    EXPECT_EQ(config.storedString("x-einheit"), "0");
    EXPECT_EQ(config.storedString("lastdir"), "/new");
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:/new", "unit:0"}));
}

TEST(SettingsStore, IgnoresSystemWideDefaults) {
    TempConfig user;
    QTemporaryDir system;
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    QDir(system.path()).mkpath(QStringLiteral("Trovald"));
    QFile file(system.filePath(QStringLiteral("Trovald/Quenlix.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nlastdir=/system\nx-einheit=0\n");
    file.close();
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:", "unit:2"}));
}

// The table format is read after the unit: a known word as it is, anything else as "txt", the
// default, as the unit reads any text as a number.
TEST(SettingsStoreFormat, LoadsAKnownWordAndTxtForAnythingElse) {
    const struct {
        QByteArray file;
        const char* format;
    } cases[] = {
        {"x-einheit=1\n", "txt"},
        {"x-einheit=1\nausgabeformat=csv\n", "csv"},
        {"x-einheit=1\nausgabeformat=csv-de\n", "csv-de"},
        {"x-einheit=1\nausgabeformat=jcamp\n", "jcamp"},
        {"x-einheit=1\nausgabeformat=\"jcamp\"\n", "jcamp"},
        {"x-einheit=1\nausgabeformat=txt\n", "txt"},
        {"x-einheit=1\nausgabeformat=\n", "txt"},
        {"x-einheit=1\nausgabeformat=CSV\n", "txt"},
        {"x-einheit=1\nausgabeformat=xlsx\n", "txt"},
        {"x-einheit=1\nausgabeformat=csv \n", "csv"},  // QSettings trims the value
        {"x-einheit=1\nausgabeformat=\" csv\"\n", "txt"},
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.write(c.file);
        const LoadedSettings loaded = makeSettingsStore()->load();
        EXPECT_EQ(loaded.typeError, QString()) << c.file.toStdString();
        EXPECT_EQ(loaded.unit, 1) << c.file.toStdString();
        EXPECT_EQ(loaded.format.toStdString(), c.format) << c.file.toStdString();
    }
}

TEST(SettingsStoreFormat, AFormatThatIsNoStringIsATypeErrorAfterTheUnit) {
    TempConfig config;
    config.write("lastdir=/data\nx-einheit=1\nausgabeformat=csv, jcamp\n");
    const LoadedSettings loaded = makeSettingsStore()->load();
    EXPECT_EQ(loaded.typeError.toStdString(), "Ungültiger Datentyp für 'ausgabeformat'");
    EXPECT_EQ(valuesOf(loaded), (Calls{"lastdir:/data", "unit:1"}));
    EXPECT_EQ(loaded.format, QStringLiteral("txt"));
}

// Every format is saved and loads again. A file that never held another format than txt is
// saved without the value, as older versions write it; once it holds one, txt replaces it too.
TEST(SettingsStoreFormat, SavesAndLoadsEveryFormat) {
    for (const char* format : {"csv", "csv-de", "jcamp", "txt"}) {
        TempConfig config;
        config.write("x-einheit=1\nausgabeformat=jcamp\n");
        makeSettingsStore()->save(0, QStringLiteral("/data"), QString::fromLatin1(format));
        EXPECT_EQ(config.storedString("ausgabeformat"), QString::fromLatin1(format));
        const LoadedSettings loaded = makeSettingsStore()->load();
        EXPECT_EQ(loaded.format.toStdString(), format);
        EXPECT_EQ(loaded.unit, 0);
    }
    TempConfig config;
    config.write("lastdir=/data\nx-einheit=1\n");
    const QByteArray before = config.bytes();
    makeSettingsStore()->save(1, QStringLiteral("/data"), QStringLiteral("txt"));
    EXPECT_EQ(config.bytes(), before);
    makeSettingsStore()->save(1, QStringLiteral("/data"), QStringLiteral("csv-de"));
    EXPECT_EQ(config.storedString("ausgabeformat"), QStringLiteral("csv-de"));
}

}  // namespace
