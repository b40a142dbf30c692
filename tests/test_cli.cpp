#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "SpeFixture.h"

using namespace quenlix::testing;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the console front end with the given arguments (already quoted for the shell).
CliRun runCli(const TempFolder& dir, const std::string& arguments) {
    const std::string outPath = dir / "stdout.log";
    const std::string errPath = dir / "stderr.log";
    const std::string command = std::string("'") + QUENLIX_CLI_PATH + "' " + arguments + " >'" +
                                outPath + "' 2>'" + errPath + "'";
    CliRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

TEST(ConsoleFrontEnd, ExitStatusAndStreams) {
    TempFolder dir;
    probeFixture().laser(532.0).writeTo(dir / "probe1.SPE");
    std::filesystem::create_directories(dir.path() / "out");

    const CliRun ok =
        runCli(dir, "-u nm -o '" + (dir / "out") + "' '" + (dir / "probe1.SPE") + "'");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(readFile(dir / "out/probe1.txt").substr(0, 45),
              "probe1.SPE Calib from probe1.SPE History Cosm");

    probeFixture().laser(0.0).writeTo(dir / "nolaser.spe");
    const CliRun some = runCli(dir, "'" + (dir / "probe1.SPE") + "' '" + (dir / "missing.spe") +
                                        "' '" + (dir / "nolaser.spe") + "'");
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.out, "");
    EXPECT_EQ(some.err, (dir / "missing.spe") + ": Datei nicht gefunden\n" + (dir / "nolaser.spe") +
                            ": Gleitkommadivision durch Null (Laserlinie 0 nm)\n");
    // The default unit is Raman shift, the default folder the input's own.
    EXPECT_NE(readFile(dir / "probe1.txt").find("x-data = Raman shift[/cm]"), std::string::npos);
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
    EXPECT_EQ(version.out.rfind("quenlix-convert ", 0), 0u);
}

}  // namespace
