#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ManPage.h"
#include "QtPrinting.h"
#include "SpeFixture.h"

namespace {

using quenlix::parseWindowCommandLine;
using Action = quenlix::WindowCommandLine::Action;

TEST(WindowCommandLine, ArgumentsBecomeFullPathsInOrderUntilHelpVersionOrAnUnknownOption) {
    const struct {
        QStringList arguments;
        Action action;
        QStringList files;
        QString problem;
    } cases[] = {
        {{}, Action::OpenWindow, {}, {}},
        {{"b.spe", "/data/a.SPE", "b.spe"},
         Action::OpenWindow,
         {"/work/b.spe", "/data/a.SPE", "/work/b.spe"},
         {}},
        {{"../x/./c.spe", "sub/", "/data//d.spe"},
         Action::OpenWindow,
         {"/x/c.spe", "/work/sub", "/data/d.spe"},
         {}},
        {{"", "-", "e.spe"}, Action::OpenWindow, {"/work/-", "/work/e.spe"}, {}},
        {{"--", "-h", "--version", "--"},
         Action::OpenWindow,
         {"/work/-h", "/work/--version", "/work/--"},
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
        const auto commandLine = parseWindowCommandLine(c.arguments, QStringLiteral("/work"));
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
