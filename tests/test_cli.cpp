#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ManPage.h"
#include "ProgramInfo.h"
#include "SpeFixture.h"

using namespace quenlix::testing;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
// cmd.exe: double quotes (the tests' paths hold none); system() gives the exit status itself.
std::string shellQuoted(const std::string& text) {
    return '"' + text + '"';
}
int exitStatus(int raw) {
    return raw;
}
// The standard streams are text streams: each line ends in CR LF there.
std::string asUnixLines(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}
#else
std::string shellQuoted(const std::string& text) {
    return "'" + text + "'";
}
int exitStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
std::string asUnixLines(std::string text) {
    return text;
}
#endif

// Runs the console front end with the given arguments (already quoted for the shell).
CliRun runCli(const TempFolder& dir, const std::string& arguments) {
    const std::string outPath = dir / "stdout.log";
    const std::string errPath = dir / "stderr.log";
    std::string command = shellQuoted(QUENLIX_CLI_PATH) + " " + arguments + " >" +
                          shellQuoted(outPath) + " 2>" + shellQuoted(errPath);
#ifdef _WIN32
    // cmd /c drops the first and the last quote of a line that starts with one.
    command = shellQuoted(command);
#endif
    CliRun run;
    run.status = exitStatus(std::system(command.c_str()));
    run.out = asUnixLines(readFile(outPath));
    run.err = asUnixLines(readFile(errPath));
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

TEST(ConsoleFrontEnd, ExitStatusAndStreams) {
    TempFolder dir;
    probeFixture().laser(532.0).writeTo(dir / "probe1.SPE");
    std::filesystem::create_directories(dir.path() / "out");

    const CliRun ok =
        runCli(dir, "-u nm -o " + shellQuoted(dir / "out") + " " + shellQuoted(dir / "probe1.SPE"));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(readFile(dir / "out/probe1.txt").substr(0, 45),
              "probe1.SPE Calib from probe1.SPE History Cosm");

    probeFixture().laser(0.0).writeTo(dir / "nolaser.spe");
    const CliRun some =
        runCli(dir, shellQuoted(dir / "probe1.SPE") + " " + shellQuoted(dir / "missing.spe") + " " +
                        shellQuoted(dir / "nolaser.spe"));
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.out, "");
    EXPECT_EQ(some.err, (dir / "missing.spe") + ": Datei nicht gefunden\n" + (dir / "nolaser.spe") +
                            ": Gleitkommadivision durch Null (Laserlinie 0 nm)\n");
    // The default unit is Raman shift, the default folder the input's own.
    EXPECT_NE(readFile(dir / "probe1.txt").find("x-data = Raman shift[/cm]"), std::string::npos);
}

// The -u words pin the unit each one converts with: line 2 of the table names it.
TEST(ConsoleFrontEnd, UnitWordsChooseTheirUnits) {
    TempFolder dir;
    probeFixture().laser(532.0).writeTo(dir / "probe1.spe");
    const struct {
        const char* word;
        const char* label;
    } cases[] = {{"nm", "x-data = Wavelength  [nm] "},
                 {"wavenumber", "x-data = Wavenumber [/cm] "},
                 {"raman", "x-data = Raman shift[/cm] "}};
    for (const auto& c : cases) {
        const CliRun run =
            runCli(dir, std::string("-u ") + c.word + " " + shellQuoted(dir / "probe1.spe"));
        EXPECT_EQ(run.status, 0) << c.word << ": " << run.err;
        const std::string table = readFile(dir / "probe1.txt");
        const std::size_t line2 = table.find("\r\n") + 2;
        EXPECT_EQ(table.compare(line2, std::strlen(c.label), c.label), 0)
            << c.word << ": " << table;
    }
}

TEST(ConsoleFrontEnd, UsageErrors) {
    TempFolder dir;
    for (const char* arguments :
         {"", "-u kelvin x.spe", "-u", "-o", "--frobnicate x.spe", "--units=nm x.spe"}) {
        const CliRun run = runCli(dir, arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << arguments;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

TEST(ConsoleFrontEnd, HelpAndVersionGoToStdout) {
    TempFolder dir;
    const CliRun help = runCli(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    const CliRun version = runCli(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("quenlix-convert ") + quenlix::kVersion + "\n");
}

TEST(ConsoleFrontEnd, ManPageShowsTheHelpsUsageAndOptions) {
    TempFolder dir;
    const CliRun help = runCli(dir, "--help");
    const std::string roff =
        readFile(std::string(QUENLIX_SOURCE_DIR) + "/man/quenlix-convert.1.in");
    ASSERT_FALSE(roff.empty());
    expectManPageMatchesHelp(roff, help.out);
}

}  // namespace
