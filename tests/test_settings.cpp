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
