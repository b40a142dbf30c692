#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>
#include <climits>
#include <vector>

#include "IntegerText.h"
#include "SettingsStore.h"
#include "TempConfig.h"

using quenlix::SettingsReceiver;
using quenlix::SettingsStore;
using quenlix::SettingsTypeError;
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

// Records what a load delivered, in order.
struct RecordingReceiver : SettingsReceiver {
    std::vector<QString> calls;
    void receiveLastFolder(const QString& folder) override { calls.push_back("lastdir:" + folder); }
    void receiveUnit(int index) override { calls.push_back("unit:" + QString::number(index)); }
};

std::vector<QString> loadCalls() {
    RecordingReceiver receiver;
    SettingsStore().load(receiver);
    return receiver.calls;
}

using Calls = std::vector<QString>;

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
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.write(c.file);
        EXPECT_EQ(loadCalls(), c.expected) << c.file.toStdString();
        EXPECT_NE(config.storedString("x-einheit"), "2")
            << "a stored unit is not replaced: " << c.file.toStdString();
    }
}

TEST(SettingsStoreLoad, AnEmptyUnitCountsAsMissing) {
    TempConfig config;
    config.write("lastdir=/data\nx-einheit=\n");
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:/data", "unit:2"}));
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
        RecordingReceiver receiver;
        try {
            SettingsStore().load(receiver);
            ADD_FAILURE() << "no error for " << c.file.toStdString();
        } catch (const SettingsTypeError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(receiver.calls, c.deliveredBefore) << c.file.toStdString();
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
// 670 million, made QSettings ask for over 20 GB as it parsed the file's section, which stops a
// program built with sanitizers and leans on the memory of any other. QSettings decodes a typed
// value wherever it stands (under another section the load's first-start write parses it) and
// also when an escape spells its "@". Such values now reach QSettings as "@Invalid()": the load
// refuses one of its own values as before, and reads the rest of the file.
TEST(SettingsStoreLoad, ATypedValueIsRefusedUndecodedAndTheRestOfTheFileIsRead) {
    const struct {
        QByteArray file;  // complete, section headers included
        Calls expected;
        const char* error;        // the refusal, nullptr when the load goes through
        QByteArray afterLoading;  // a line the settings file holds after the load
    } cases[] = {
        // The fuzzer's file as found: the value sits under a section of its own.
        {QByteArray::fromBase64(
             "W0dlbmVyYWj/XQp49S1laW5oZWl0PUBWYXJpYW50KFwwXDBcMFx0KFwwXDBcMFx4MSkK"),
         {"lastdir:", "unit:2"},
         nullptr,
         "-einheit=@Invalid()\n"},
        {"[General]\nlastdir=/data\nx-einheit=" HUGE_LIST "\n",
         {"lastdir:/data"},
         "Ungültiger Datentyp für 'x-einheit'",
         "x-einheit=@Invalid()\n"},
        {"[General]\nx-einheit=" HUGE_LIST "\nlastdir=/after\n",
         {"lastdir:/after"},
         "Ungültiger Datentyp für 'x-einheit'",
         "lastdir=/after\n"},
        {"[General]\nlastdir=\"" HUGE_LIST "\"\n", {}, "Ungültiger Datentyp für 'lastdir'", ""},
        {"[General]\nlastdir=/data, " HUGE_LIST "\n", {}, "Ungültiger Datentyp für 'lastdir'", ""},
        // Would decode to the texts "7" and "/" and be taken for them.
        {"[General]\nlastdir=/data\nx-einheit=" TEXT_7 "\n",
         {"lastdir:/data"},
         "Ungültiger Datentyp für 'x-einheit'",
         ""},
        {"[General]\nlastdir=" TEXT_SLASH "\nx-einheit=1\n",
         {},
         "Ungültiger Datentyp für 'lastdir'",
         ""},
        {"[General]\nlastdir=@ByteArray(/data)\n", {}, "Ungültiger Datentyp für 'lastdir'", ""},
        {"[General]\nlastdir=/data\nx-einheit=1\n\n[Alt]\nrect=@Rect(1 2 3 4)\nlist=" HUGE_LIST
         "\nname=\"a, b\"\n",
         {"lastdir:/data", "unit:1"},
         nullptr,
         "[Alt]\nrect=@Invalid()\nlist=@Invalid()\nname=\"a, b\"\n"},
        // Text: a doubled "@" stands for one.
        {"[General]\nlastdir=@@home\nx-einheit=1\n",
         {"lastdir:@home", "unit:1"},
         nullptr,
         "lastdir=@@home\n"},
    };
    for (const auto& c : cases) {
        TempConfig config;
        config.writeExactly(c.file);
        RecordingReceiver receiver;
        try {
            SettingsStore().load(receiver);
            EXPECT_EQ(c.error, nullptr) << "no error for " << c.file.toStdString();
        } catch (const SettingsTypeError& error) {
            EXPECT_STREQ(error.what(), c.error) << c.file.toStdString();
        }
        EXPECT_EQ(receiver.calls, c.expected) << c.file.toStdString();
        EXPECT_TRUE(config.bytes().contains(c.afterLoading)) << c.file.toStdString() << "\nbecame\n"
                                                             << config.bytes().toStdString();
    }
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
        SettingsStore().save(c.unit, c.lastFolder);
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
        SettingsStore().save(1, c.folder);
        EXPECT_EQ(config.bytes(), c.file) << c.folder.toStdString();
        EXPECT_EQ(loadCalls(), (Calls{"lastdir:" + c.folder, "unit:1"})) << c.folder.toStdString();
        EXPECT_EQ(config.bytes(), c.file)
            << "a load leaves it as it is: " << c.folder.toStdString();
    }
}

TEST(SettingsStoreSave, ReplacesWhatWasStored) {
    TempConfig config;
    config.write("lastdir=/old\nx-einheit=7\n");
    SettingsStore().save(-1, QStringLiteral("/new"));
    EXPECT_EQ(config.storedString("x-einheit"), "-1");
    EXPECT_EQ(config.storedString("lastdir"), "/new");
}

TEST(SettingsStoreSave, AStoreThatCannotBeOpenedIsLeftAlone) {
    TempConfig config;
    config.makeUnopenable();
    SettingsStore().save(1, QStringLiteral("/data"));
    EXPECT_TRUE(QFileInfo(config.filePath()).isDir());
}

// Found by the settings fuzzer: a malformed section header made QSettings report a
// format error as soon as the file was opened, and the store took that for a store it cannot
// open: it loaded nothing and saved nothing, so no choice of the user was kept again until the
// file was deleted by hand. A malformed line elsewhere was read past. Now either file is read as
// far as it goes, and a save writes a clean file.
TEST(SettingsStore, AMalformedFileIsReadAsFarAsItGoesAndReplacedOnSave) {
    TempConfig config;
    config.write("lastdir=/data\nx-einheit=1\n[Gen(t\n");
    EXPECT_EQ(loadCalls(), (Calls{"lastdir:/data", "unit:1"}));
    SettingsStore().save(0, QStringLiteral("/new"));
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

}  // namespace
