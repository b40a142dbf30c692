#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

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

// Runs the console front end with the given arguments (already quoted for the shell), after
// the shell command `before` (such as a limit), if any.
CliRun runCli(const TempFolder& dir, const std::string& arguments, const std::string& before = "") {
    const std::string outPath = dir / "stdout.log";
    const std::string errPath = dir / "stderr.log";
    std::string command = before + shellQuoted(QUENLIX_CLI_PATH) + " " + arguments + " >" +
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

// The -f words choose the table's format and its extension; without -f the table is text.
TEST(ConsoleFrontEnd, FormatWordsChooseTheTablesFormat) {
    TempFolder dir;
    probeFixture().writeTo(dir / "probe1.spe");
    const struct {
        const char* arguments;
        const char* table;
        const char* row1;
    } cases[] = {{"", "probe1.txt", "500.100\t812.000\r\n"},
                 {"-f txt", "probe1.txt", "500.100\t812.000\r\n"},
                 {"-f csv", "probe1.csv", "500.100,812.000\r\n"},
                 {"--format=csv-de", "probe1.csv", "500,100;812,000\r\n"},
                 {"--format jcamp", "probe1.jdx", "500.100, 812.000\r\n"}};
    for (const auto& c : cases) {
        for (const char* table : {"probe1.txt", "probe1.csv", "probe1.jdx"}) {
            std::filesystem::remove(dir / table);
        }
        const CliRun run = runCli(
            dir, std::string("-u nm ") + c.arguments + " " + shellQuoted(dir / "probe1.spe"));
        EXPECT_EQ(run.status, 0) << c.arguments << ": " << run.err;
        std::vector<std::string> expected{c.table, "probe1.spe"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listFolder(dir.path()), expected) << c.arguments;
        EXPECT_NE(readFile(dir / c.table).find(c.row1), std::string::npos) << c.arguments;
    }
}

// A file without a wavelength calibration converts under nm with pixel numbers, and says so.
TEST(ConsoleFrontEnd, NotesAFileWithoutCalibration) {
    TempFolder dir;
    probeFixture().calibration({0, 0}).startx(238).writeTo(dir / "camera.spe");
    const CliRun run = runCli(dir, "-u nm " + shellQuoted(dir / "camera.spe"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, (dir / "camera.spe") + " (keine Wellenlängenkalibrierung: x in Pixeln)\n");
    EXPECT_EQ(readFile(dir / "camera.txt"),
              "camera.spe Calib from camera.spe History Cosm\r\n"
              "x-data = Pixel            y-data = Intensity[counts / 1.0s]\r\n"
              "cm\tint1\r\n238.000\t812.000\r\n239.000\t790.000\r\n");
}

// A missing output folder is said once, whatever the number of files, and nothing is made.
TEST(ConsoleFrontEnd, MissingOutputFolderIsReportedOnce) {
    TempFolder dir;
    probeFixture().laser(532.0).writeTo(dir / "a.spe");
    probeFixture().laser(532.0).writeTo(dir / "b.spe");
    const std::string missing = dir / "nowhere";
    const CliRun run = runCli(dir, "-o " + shellQuoted(missing) + " " + shellQuoted(dir / "a.spe") +
                                       " " + shellQuoted(dir / "b.spe"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quenlix-convert: Ausgabeordner nicht gefunden: " + missing + "\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.spe", "b.spe"}));
}

// --info describes each file, the file as given first, converts nothing, and fails like the
// conversion for a file it cannot describe.
TEST(ConsoleFrontEnd, InfoDescribesWithoutConverting) {
    TempFolder dir;
    probeFixture().laser(532.0).writeTo(dir / "probe1.spe");
    const CliRun run = runCli(
        dir, "--info " + shellQuoted(dir / "probe1.SPE") + " " + shellQuoted(dir / "missing.spe"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, (dir / "missing.spe") + ": Datei nicht gefunden\n");
    const std::vector<std::string> shown = lines(run.out);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), dir / "probe1.SPE");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  Laserlinie: 532 nm (aus dem Dateikopf)"),
              shown.end())
        << run.out;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  Belichtungszeit: 1 s"), shown.end());
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"probe1.spe"}));

    const CliRun ok = runCli(dir, "-i " + shellQuoted(dir / "probe1.spe"));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err, "");
}

// --json: one object per file and line that parses back, numbers typed, missing values null.
TEST(ConsoleFrontEnd, InfoJsonParsesBack) {
    TempFolder dir;
    probeFixture().laser(532.0).exposure(0.5f).writeTo(dir / "probe1.spe");
    probeFixture().calibration({0}).writeTo(dir / "camera.spe");
    const CliRun run = runCli(dir, "--info --json " + shellQuoted(dir / "probe1.spe") + " " +
                                       shellQuoted(dir / "camera.spe"));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> objects = lines(run.out);
    ASSERT_EQ(objects.size(), 2u) << run.out;
    const nlohmann::json probe = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(probe.at("file"), dir / "probe1.spe");
    EXPECT_TRUE(probe.at("pixels").is_number_unsigned());
    EXPECT_EQ(probe.at("pixels"), 2);
    EXPECT_TRUE(probe.at("exposureSeconds").is_number_float());
    EXPECT_EQ(probe.at("exposureSeconds"), 0.5);
    EXPECT_EQ(probe.at("laserLine"), 532.0);
    EXPECT_EQ(probe.at("laserLineSource"), "header");
    EXPECT_EQ(probe.at("calibration").at("polynomialCoefficients"),
              nlohmann::json::array({500.0, 0.1}));
    EXPECT_TRUE(probe.at("date").is_null());
    EXPECT_EQ(probe.at("regions").size(), 1u);
    EXPECT_EQ(probe.at("regions")[0].at("firstColumn"), 1);

    const nlohmann::json camera = nlohmann::json::parse(objects[1]);
    EXPECT_EQ(camera.at("calibration").at("wavelengthCalibrated"), false);
    EXPECT_TRUE(camera.at("laserLine").is_null());
    EXPECT_TRUE(camera.at("laserLineSource").is_null());
}

// A file with a time stamp and a tracking number after each of its two frames: the text lists
// each frame's values, the JSON gives the ticks, their seconds and the numbers as integers; a
// file without them has no such key.
TEST(ConsoleFrontEnd, InfoListsEachFramesMetadata) {
    FooterXml xml;
    xml.frameCount = "2";
    xml.frameStride = "20";
    xml.frameMetaFormat = "7";
    xml.metaFormat =
        "<MetaFormat><MetaBlock id=\"7\"><TimeStamp event=\"ExposureStarted\" type=\"Int64\" "
        "bitDepth=\"64\" resolution=\"1000000\"/><FrameTrackingNumber type=\"Int64\" "
        "bitDepth=\"64\"/></MetaBlock></MetaFormat>";
    // Frame 1 started at 100895 ticks as number 1, frame 2 at 2^53 + 1 ticks as number 2: an
    // integer a double would not hold.
    SpeFixture f = newerHeader();
    f.samplesU16({812, 790}).samplesI32({100895, 0, 1, 0});
    f.samplesU16({813, 791}).samplesI32({1, 0x200000, 2, 0}).footer(xml.text());
    TempFolder dir;
    f.writeTo(dir / "times.spe");
    probeFixture().writeTo(dir / "plain.spe");

    const CliRun text = runCli(dir, "--info " + shellQuoted(dir / "times.spe"));
    EXPECT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> shown = lines(text.out);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.end() - 3, shown.end()),
              (std::vector<std::string>{
                  "  Frame-Metadaten: Belichtungsbeginn und Frame-Nummer in 2 Frames",
                  "  Frame 1: Belichtungsbeginn 100895 Ticks = 0.100895 s, Frame-Nummer 1",
                  "  Frame 2: Belichtungsbeginn 9007199254740993 Ticks = 9007199254.740992 s, "
                  "Frame-Nummer 2"}))
        << text.out;

    const CliRun run = runCli(dir, "--info --json " + shellQuoted(dir / "times.spe") + " " +
                                       shellQuoted(dir / "plain.spe"));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> objects = lines(run.out);
    ASSERT_EQ(objects.size(), 2u) << run.out;
    const nlohmann::json meta = nlohmann::json::parse(objects[0]).at("frameMetadata");
    EXPECT_TRUE(meta.at("problem").is_null());
    EXPECT_EQ(meta.at("items"), nlohmann::json::parse(R"([
        {"element": "TimeStamp", "event": "ExposureStarted", "type": "int64",
         "ticksPerSecond": 1000000},
        {"element": "FrameTrackingNumber", "event": null, "type": "int64"}])"));
    EXPECT_EQ(meta.at("framesWithMetadata"), 2);
    const nlohmann::json& frames = meta.at("frames");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0],
              nlohmann::json::parse(
                  R"({"frame": 1, "exposureStarted": {"ticks": 100895, "seconds": 0.100895},
                                 "frameTrackingNumber": 1})"));
    EXPECT_EQ(frames[1].at("exposureStarted").at("ticks").get<std::int64_t>(),
              std::int64_t{9007199254740993});
    EXPECT_TRUE(frames[1].at("frameTrackingNumber").is_number_integer());
    EXPECT_FALSE(nlohmann::json::parse(objects[1]).contains("frameMetadata"));
}

// --frame-times puts the line of the frames' exposure starts after the three heading lines of
// a file that keeps them; the table of a file without them stays the same.
TEST(ConsoleFrontEnd, FrameTimesAddAHeadingLineWhereTheFileHasThem) {
    SpeFixture f = frameStartsFixture();
    TempFolder dir;
    f.writeTo(dir / "times.spe");
    probeFixture().writeTo(dir / "plain.spe");
    const std::string files = shellQuoted(dir / "times.spe") + " " + shellQuoted(dir / "plain.spe");

    const CliRun before = runCli(dir, "-u nm " + files);
    ASSERT_EQ(before.status, 0) << before.err;
    const std::string timesBefore = readFile(dir / "times.txt");
    const std::string plainBefore = readFile(dir / "plain.txt");
    const CliRun run = runCli(dir, "-u nm --frame-times " + files);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir / "times.txt"),
              "times.spe Calib from times.spe History Cosm\r\n"
              "x-data = Wavelength  [nm] y-data = Intensity[counts / 0.0s]\r\n"
              "cm\tint1\tint2\r\n"
              "exposure start [s]\t0.100895\t1.398279\r\n"
              "500.100\t812.000\t813.000\r\n"
              "500.200\t790.000\t791.000\r\n");
    EXPECT_EQ(timesBefore,
              "times.spe Calib from times.spe History Cosm\r\n"
              "x-data = Wavelength  [nm] y-data = Intensity[counts / 0.0s]\r\n"
              "cm\tint1\tint2\r\n"
              "500.100\t812.000\t813.000\r\n"
              "500.200\t790.000\t791.000\r\n");
    EXPECT_EQ(readFile(dir / "plain.txt"), plainBefore);
}

#ifndef _WIN32
// Whether the text holds a control character besides its line ends: something that would act on
// a terminal or break a line where the program does not.
bool holdsRawControl(const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        const bool c1 = byte == 0xC2 && k + 1 < text.size() &&
                        static_cast<unsigned char>(text[k + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[k + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
            return true;
        }
    }
    return false;
}

// A file name with terminal commands (window title, clear screen) and line feeds that would
// forge a field of the description: every line that shows it, on either stream, shows the
// control characters as escapes. (Windows names cannot hold control characters.)
TEST(ConsoleFrontEnd, NamesShowTheirControlCharactersAsEscapes) {
    TempFolder dir;
    const std::string name =
        "\x1B]0;OWNED\x07\x1B[2J\n  Laserlinie: 1064 nm (aus dem Dateikopf)\n.spe";
    const std::string shown =
        dir / "\\x1b]0;OWNED\\x07\\x1b[2J\\n  Laserlinie: 1064 nm (aus dem Dateikopf)\\n.spe";
    probeFixture().laser(532.0).writeTo(dir / name);

    const CliRun info = runCli(dir, "--info " + shellQuoted(dir / name));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_FALSE(holdsRawControl(info.out)) << info.out;
    const std::vector<std::string> block = lines(info.out);
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(block.front(), shown);
    EXPECT_EQ(std::count(block.begin(), block.end(), "  Laserlinie: 532 nm (aus dem Dateikopf)"), 1)
        << info.out;
    EXPECT_EQ(std::find(block.begin(), block.end(), "  Laserlinie: 1064 nm (aus dem Dateikopf)"),
              block.end())
        << info.out;
    // JSON has escapes of its own: the name parses back as it was given.
    const CliRun json = runCli(dir, "--info --json " + shellQuoted(dir / name));
    EXPECT_EQ(nlohmann::json::parse(json.out).at("file"), dir / name);

    const std::string missing = "missing\x1B[5m\nb.spe";
    const std::string missingShown = dir / "missing\\x1b[5m\\nb.spe";
    const CliRun infoFailed = runCli(dir, "--info " + shellQuoted(dir / missing));
    EXPECT_EQ(infoFailed.err, missingShown + ": Datei nicht gefunden\n");
    const CliRun failed = runCli(dir, shellQuoted(dir / missing));
    EXPECT_EQ(failed.err, missingShown + ": Datei nicht gefunden\n");

    const std::string camera = "camera\x1B[2J\n.spe";
    probeFixture().calibration({0, 0}).writeTo(dir / camera);
    const CliRun noted = runCli(dir, "-u nm " + shellQuoted(dir / camera));
    EXPECT_EQ(noted.status, 0);
    EXPECT_EQ(noted.err,
              dir / "camera\\x1b[2J\\n.spe (keine Wellenlängenkalibrierung: x in Pixeln)\n");
}
#endif

TEST(ConsoleFrontEnd, UsageErrors) {
    TempFolder dir;
    for (const char* arguments : {"",
                                  "-u kelvin x.spe",
                                  "-u",
                                  "-o",
                                  "--frobnicate x.spe",
                                  "--units=nm x.spe",
                                  "--json x.spe",
                                  "--info -u nm x.spe",
                                  "--info -o out x.spe",
                                  "--info",
                                  "-f xls x.spe",
                                  "-f",
                                  "--format= x.spe",
                                  "--format=CSV x.spe",
                                  "-f csv_de x.spe",
                                  "--info -f csv x.spe",
                                  "--info --frame-times x.spe",
                                  "--watch",
                                  "--watch . x.spe",
                                  "--watch . --info"}) {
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

#ifndef _WIN32
// Memory running out escapes the conversion as std::bad_alloc: the console says so in its own
// manner and ends with status 1, not through an abort, and loses nothing. The file's 256 MiB of
// samples (a sparse file) cannot be taken in under a 64 MiB address space.
TEST(ConsoleFrontEnd, EscapingExceptionIsReportedAndLosesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address space limit";
#endif
    TempFolder dir;
    const std::uintmax_t sampleBytes = std::uintmax_t{256} << 20;
    probeFixture().truncate(4100).xdim(1024).frames(131072).writeTo(dir / "big.spe");
    std::filesystem::resize_file(dir / "big.spe", 4100 + sampleBytes);
    writeFile(dir / "big.txt", "an older table\r\n");

    const CliRun run = runCli(dir, "-u nm " + shellQuoted(dir / "big.spe"), "ulimit -v 65536; ");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quenlix-convert: std::bad_alloc\n");
    EXPECT_EQ(readFile(dir / "big.txt"), "an older table\r\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"big.spe", "big.txt"}));
}
#endif

#ifndef _WIN32
// The console watching a folder, started in the background with its streams in files beside the
// folder; ended by SIGTERM.
class WatchingConsole {
  public:
    WatchingConsole(const TempFolder& logs, const std::string& folder, const std::string& unit)
        : out_(logs / "watch.out"), err_(logs / "watch.err") {
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execl(QUENLIX_CLI_PATH, QUENLIX_CLI_PATH, "--watch", folder.c_str(), "-u", unit.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WatchingConsole() {
        if (pid_ > 0) {
            stop();
        }
    }

    // The lines on standard output once there are `count`, or all there are after a generous
    // deadline.
    std::vector<std::string> outLines(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> lines = quenlix::testing::lines(readFile(out_));
        while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lines = quenlix::testing::lines(readFile(out_));
        }
        return lines;
    }
    std::string err() const { return readFile(err_); }

    // SIGTERM, then the status the process ended with.
    int stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
};

// Writes `bytes` into `path` in the given pieces, each opened, written and closed on its own, as
// an acquisition that closes its file between pieces does.
void writeInPieces(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   const std::vector<std::size_t>& ends) {
    std::size_t from = 0;
    for (const std::size_t end : ends) {
        std::FILE* file = std::fopen(path.c_str(), from == 0 ? "wb" : "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data() + from, 1, end - from, file);
        std::fclose(file);
        from = end;
    }
}

// The watch converts at its start only what has no table or an older one, then each file once
// after the write that completes it, again when it is written again, never the tables it writes
// into the same folder; SIGTERM ends it without a temporary table left behind. Every table is
// that of a direct conversion of the file.
TEST(ConsoleFrontEnd, WatchConvertsEachCompleteWriteOnce) {
    TempFolder dir;
    const std::filesystem::path in = dir.path() / "in";
    std::filesystem::create_directory(in);
    const std::string inText = in.string();
    const auto later = std::chrono::hours(1);
    probeFixture().laser(532.0).writeTo(in / "kept.spe");
    writeFile(in / "kept.txt", "a newer table\r\n");
    std::filesystem::last_write_time(in / "kept.txt",
                                     std::filesystem::last_write_time(in / "kept.spe") + later);
    writeFile(in / "stale.txt", "an older table\r\n");
    probeFixture().laser(530.0).writeTo(in / "stale.spe");
    std::filesystem::last_write_time(in / "stale.spe",
                                     std::filesystem::last_write_time(in / "stale.txt") + later);
    probeFixture().laser(531.0).writeTo(in / "new.SPE");

    WatchingConsole watch(dir, inText, "nm");
    std::vector<std::string> started = watch.outLines(2);
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::string>{inText + "/new.SPE", inText + "/stale.spe"}));

    // Header, then the samples in two closes: one conversion, after the last.
    const SpeFixture piece = probeFixture().laser(540.0);
    writeInPieces(in / "piece.spe", piece.bytes(), {4100, 4102, 4104});
    EXPECT_EQ(watch.outLines(3).back(), inText + "/piece.spe");
    probeFixture().laser(545.0).writeTo(in / "new.SPE");
    EXPECT_EQ(watch.outLines(4).back(), inText + "/new.SPE");
    // A file renamed into the folder, and one removed before it is complete.
    writeInPieces(in / "gone.spe", piece.bytes(), {4100});
    std::filesystem::remove(in / "gone.spe");
    probeFixture().laser(550.0).writeTo(dir.path() / "moved.spe");
    std::filesystem::rename(dir.path() / "moved.spe", in / "moved.spe");
    // The last file: every conversion the watch was going to make of the files before it has
    // been made when its line comes.
    probeFixture().laser(560.0).writeTo(in / "last.spe");
    const std::vector<std::string> all = watch.outLines(6);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
              (std::vector<std::string>{inText + "/piece.spe", inText + "/new.SPE",
                                        inText + "/moved.spe", inText + "/last.spe"}));

    const int status = watch.stop();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(watch.err(), "");
    EXPECT_EQ(readFile(in / "kept.txt"), "a newer table\r\n");
    EXPECT_EQ(listFolder(in),
              (std::vector<std::string>{"kept.spe", "kept.txt", "last.spe", "last.txt", "moved.spe",
                                        "moved.txt", "new.SPE", "new.txt", "piece.spe", "piece.txt",
                                        "stale.spe", "stale.txt"}));
    // Each table as the batch makes it of the file as it is now.
    const std::filesystem::path direct = dir.path() / "direct";
    std::filesystem::create_directory(direct);
    for (const char* name : {"last", "moved", "new", "piece", "stale"}) {
        const std::string input =
            std::string(name) + (name == std::string("new") ? ".SPE" : ".spe");
        std::filesystem::copy_file(in / input, direct / input);
        const CliRun run = runCli(dir, "-u nm " + shellQuoted((direct / input).string()));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(in / (std::string(name) + ".txt")),
                  readFile(direct / (std::string(name) + ".txt")))
            << name;
    }
}

// A missing folder is said at once; the watch does not start.
TEST(ConsoleFrontEnd, WatchOfAMissingFolder) {
    TempFolder dir;
    const CliRun run = runCli(dir, "--watch " + shellQuoted(dir / "nowhere"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quenlix-convert: Ordner nicht gefunden: " + (dir / "nowhere") + "\n");
}
#endif

// --join writes the one table as named, or says why not: every row what the console does with
// its files and what it leaves in the folder.
TEST(ConsoleFrontEnd, JoinWritesOneTableOrSaysWhy) {
    struct Case {
        const char* name;
        std::string arguments;  // OUT for the table's path in the test's folder; the files follow
        std::vector<std::string> files;
        int status;
        std::string err;    // its start
        const char* table;  // the table that exists afterwards, or nothing
    };
    const std::vector<Case> cases = {
        {"joined", "-u nm --join OUT", {"A.spe", "B.spe"}, 0, "", "serie.txt"},
        {"csv as named", "-u nm -f csv --join=OUT", {"A.spe", "B.spe"}, 0, "", "serie.txt"},
        {"failing file left out",
         "-u nm --join OUT",
         {"A.spe", "gone.spe", "B.spe"},
         1,
         "gone.spe: Datei nicht gefunden\n",
         "serie.txt"},
        {"other x column",
         "-u nm --join OUT",
         {"A.spe", "wide.spe"},
         1,
         "quenlix-convert: Nichts geschrieben: x-Spalte von wide.spe weicht ab: 3 statt 2 "
         "Zeilen\n",
         nullptr},
        {"one file", "-u nm --join OUT", {"A.spe"}, 2, "quenlix-convert: --join needs", nullptr},
        {"jcamp",
         "-f jcamp --join OUT",
         {"A.spe", "B.spe"},
         2,
         "quenlix-convert: --join writes txt",
         nullptr},
        {"with -o",
         "-o . --join OUT",
         {"A.spe", "B.spe"},
         2,
         "quenlix-convert: --join names its table",
         nullptr},
        {"without its path", "--join", {}, 2, "quenlix-convert: --join needs", nullptr},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        probeFixture().writeTo(dir / "A.spe");
        probeFixture().truncate(4100).samplesU16({1, 2}).writeTo(dir / "B.spe");
        probeFixture().xdim(3).samplesU16({7}).writeTo(dir / "wide.spe");
        std::string arguments = c.arguments;
        const std::size_t out = arguments.find("OUT");
        if (out != std::string::npos) {
            arguments.replace(out, 3, shellQuoted(dir / "serie.txt"));
        }
        for (const std::string& file : c.files) {
            arguments += " " + shellQuoted(dir / file);
        }
        const CliRun run = runCli(dir, arguments);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
        }
        std::vector<std::string> expected = {"A.spe", "B.spe", "wide.spe"};
        if (c.table != nullptr) {
            expected.push_back(c.table);
            std::sort(expected.begin(), expected.end());
            const std::string table = readFile(dir / c.table);
            EXPECT_EQ(table.substr(0, table.find('\r')),
                      "A.spe bis B.spe (2 Dateien) Calib from A.spe History Cosm")
                << c.name;
        }
        EXPECT_EQ(dir.list(), expected) << c.name;
    }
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
