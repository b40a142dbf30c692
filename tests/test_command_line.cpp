/*
 * Feeds argument lists to parseWindowCommandLine and compares the resulting action, file list and
 * problem text with a table, then holds the man page source against the window's help text.
 * Expected paths are built from the platform's root at run time, so one table serves Linux and
 * Windows. Relative arguments resolve against the directory passed in, rooted("work"), which
 * nothing here creates.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <initializer_list>

#include "CommandLine.h"
#include "ManPage.h"
#include "QtPrinting.h"
#include "SpeFixture.h"

namespace {

using quenlix::parseWindowCommandLine;
using Action = quenlix::WindowCommandLine::Action;

// A path from the root: "/work/b.spe" on Linux, "C:/work/b.spe" on Windows.
QString rooted(const char* path) {
    // QDir::rootPath() already ends in a slash, so path is given without a leading one.
    return QDir::rootPath() + QString::fromUtf8(path);
}

// Full paths in the platform's notation, as the Add dialog returns them.
QStringList full(std::initializer_list<const char*> paths) {
    QStringList list;
    for (const char* path : paths) {
        // Arguments keep the forward slashes of rooted(), so on Windows the cases also demand the
        // conversion: C:/data/a.SPE goes in and C:\data\a.SPE is expected.
        list.append(QDir::toNativeSeparators(rooted(path)));
    }
    return list;
}

// Duplicates stay, an empty argument is dropped and a lone "-" counts as a file name. After the
// first "--" everything is a file, so the second one becomes work/--. Otherwise the first deciding
// option wins: "-h" before "-x" gives help, not an error. Files named before such an option are
// not returned.
TEST(WindowCommandLine, ArgumentsBecomeFullPathsInOrderUntilHelpVersionOrAnUnknownOption) {
    const struct {
        QStringList arguments;
        Action action;
        QStringList files;
        QString problem;
    } cases[] = {
        {{}, Action::OpenWindow, {}, {}},
        {{"b.spe", rooted("data/a.SPE"), "b.spe"},
         Action::OpenWindow,
         full({"work/b.spe", "data/a.SPE", "work/b.spe"}),
         {}},
        {{"../x/./c.spe", "sub/", rooted("data//d.spe")},
         Action::OpenWindow,
         full({"x/c.spe", "work/sub", "data/d.spe"}),
         {}},
        {{"", "-", "e.spe"}, Action::OpenWindow, full({"work/-", "work/e.spe"}), {}},
        {{"--", "-h", "--version", "--"},
         Action::OpenWindow,
         full({"work/-h", "work/--version", "work/--"}),
         {}},
        {{"a.spe", "--help"}, Action::ShowHelp, {}, {}},
        {{"-h", "-x"}, Action::ShowHelp, {}, {}},
        {{"-V"}, Action::ShowVersion, {}, {}},
        {{"--version", "a.spe"}, Action::ShowVersion, {}, {}},
        {{"a.spe", "-platform", "offscreen"}, Action::UsageError, {}, "unknown option '-platform'"},
        {{"--helps"}, Action::UsageError, {}, "unknown option '--helps'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto commandLine = parseWindowCommandLine(c.arguments, rooted("work"));
        EXPECT_EQ(commandLine.action, c.action);
        EXPECT_EQ(commandLine.files, c.files);
        EXPECT_EQ(commandLine.problem, c.problem);
    }
}

TEST(WindowCommandLine, ManPageShowsTheHelpsUsageAndOptions) {
    const std::string roff =
        quenlix::testing::readFile(std::string(QUENLIX_SOURCE_DIR) + "/man/quenlix.1.in");
    ASSERT_FALSE(roff.empty());
    quenlix::testing::expectManPageMatchesHelp(roff, quenlix::kWindowHelp);
}

}  // namespace
