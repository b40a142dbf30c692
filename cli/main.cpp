// quenlix-convert: the batch conversion from a shell, with the same tables as the window.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleName.h"
#include "ConsoleText.h"
#include "InfoOutput.h"
#include "ProgramInfo.h"
#include "batch/Batch.h"
#include "describe/SpeMetadata.h"
#include "entry/InputFile.h"
#include "join/SeriesJoin.h"
#include "outcome/Messages.h"
#include "platform/PathText.h"
#include "platform/TemporaryNames.h"
#include "table/TableFormat.h"
#include "watch/FolderWatch.h"

namespace {

constexpr const char* kProgram = "quenlix-convert";

constexpr const char* kHelp =
    R"help(Usage: quenlix-convert [-u nm|wavenumber|raman] [-f txt|csv|csv-de|jcamp] [-o DIR] [--frame-times] FILE...
       quenlix-convert --watch FOLDER [-u nm|wavenumber|raman] [-f txt|csv|csv-de|jcamp] [-o DIR] [--frame-times]
       quenlix-convert --join OUT [-u nm|wavenumber|raman] [-f txt|csv|csv-de] [--frame-times] FILE...
       quenlix-convert --info [--json] FILE...

Converts SPE spectrum files into tab-separated text tables (or CSV or JCAMP-DX
files, see -f), one table per file, named like the file with the extension
.txt (.csv, .jdx); a file with several regions of
interest gives one more table per further region, named like the file with
_roi2, _roi3, ... before the extension.

Options:
  -u, --unit UNIT    x column: nm (wavelength), wavenumber (absolute, 1/cm) or
                     raman (Raman shift from the file's laser line, 1/cm).
                     Default: raman.
  -f, --format FORMAT
                     txt (tab-separated text, extension .txt), csv (comma-
                     separated, decimal point, .csv), csv-de (semicolon-
                     separated, decimal comma, .csv) or jcamp (JCAMP-DX 5.01,
                     one block per intensity column, .jdx). Default: txt.
  -o, --output DIR   folder for the tables; it must exist. Default: beside
                     each input file.
  --frame-times      where a file keeps when each frame's exposure started,
                     a fourth heading line: "exposure start [s]", then for
                     each intensity column the start of its frame in seconds
                     with 6 decimals (empty where the file lacks it). Files
                     without these times give the same tables as without it.
  -w, --watch FOLDER
                     convert the .spe files of FOLDER whose table is missing
                     or older than the file, then each .spe file written into
                     FOLDER (or written again) once it is complete, until
                     Ctrl+C or SIGTERM. One line per conversion: the file on
                     standard output, or a failure or note on standard error
                     as below. A file that stays shorter than its header says
                     for 30 seconds after its last write is reported once as
                     "FILE: unvollständig" and converted once it is complete.
  -j, --join OUT     join the FILEs (at least two) into the one table OUT, as
                     named: the x column once, then the intensity columns of
                     every file in order, headed NAME:int1, NAME:int2, ...
                     (NAME the file's name, the k as in its own table). Line
                     1 reads "FIRST bis LAST (N Dateien) Calib from FIRST
                     History Cosm". Every file's x column (label and each
                     cell) and exposure must be the first's, else nothing is
                     written and the reason is said; a file that fails is
                     left out and reported. The intensities are in thousands
                     of counts where any file's table would be. A file of
                     several regions gives OUT and OUT_roi2, ... for its
                     further regions; every file must have the same regions.
                     With --frame-times the fourth line gives every column's
                     frame start (empty for files without). Not with -o or
                     -f jcamp.
  -i, --info         convert nothing: describe each file on standard output
                     (version, data type, dimensions, regions, exposure, date
                     and time, detector temperature, calibration, laser line,
                     comments, what the x units make of it and, where the file
                     keeps them, each frame's metadata: exposure times in
                     ticks and seconds, frame tracking numbers).
  --json             with --info: one JSON object per file, one per line.
  -h, --help         show this text and exit.
  -V, --version      show the version and exit.

Each FILE is read as the file of the same folder and base name with the
extension .spe (any letter case), whatever extension it is given with.

Output: text with CR LF line ends. Line 1 names the file, line 2 gives the x
and y units and the exposure time, line 3 holds "cm" and a heading int1, int2,
... per row of each frame (one per frame where a frame has one row); then one
row per stored pixel: the x value and one intensity per row of each frame,
separated by TABs, all with 3 decimals. When a sample of the first run (the
first row of the first frame) exceeds 1100 counts, every intensity of the table
is given in thousands of counts. Under nm, a file without a wavelength
calibration gives the detector pixel number as x, line 2 says "x-data = Pixel"
and the file is reported as "FILE (keine Wellenlängenkalibrierung: x in
Pixeln)"; wavenumber and raman fail on such a file.

The formats csv and csv-de hold the same lines and cells as the text table
(UTF-8, CR LF line ends): lines 1 and 2 are one field each, quoted where they
hold the separator or a quote, and the cells are separated by "," or by ";",
csv-de with a decimal comma. jcamp writes per intensity column one block of
(x, y) pairs (##XYPOINTS=(XY..XY)) with the table's numbers, ##XUNITS
NANOMETERS or 1/CM, ##YUNITS COUNTS or KCOUNTS, the date, the exposure time
(##$EXPOSURE TIME (S)) and the laser line (##$LASER WAVELENGTH (NM)) where the
file has them; several columns make a compound file of ##BLOCKS blocks.

A file that cannot be converted leaves no table behind and an existing table
of that name untouched; it is reported on standard error as "FILE: reason".
An output folder that does not exist is reported once, and nothing is
converted.

Exit status: 0 when every file was converted (or, with --info, described; with
--join, joined), 1 when some were not, the join wrote nothing or the output
folder does not exist, 2 on a usage error.
With --watch: 1 when the folder cannot be watched or goes away; a signal ends
the watch as it ends a conversion.
)help";

// Shows a progress line during the batch, only on a terminal, and after it names every failed
// entry with its reason and every converted one with a note, in entry order. On a terminal, a
// terminating signal that ends the batch says how far it got (see platform::setSignalNote).
class ConsoleReport : public quenlix::BatchObserver {
  public:
    using Clock = std::chrono::steady_clock;

    // `oneTableAtTheEnd`: the entries go into one table written after the last (a join), so
    // until then none counts as converted.
    explicit ConsoleReport(bool showProgress, bool oneTableAtTheEnd = false)
        : showProgress_(showProgress), oneTableAtTheEnd_(oneTableAtTheEnd) {}

    void batchStarted(std::size_t entryCount) override {
        count_ = entryCount;
        started_ = Clock::now();
        noteHowFar();
    }
    void entryStarted(std::size_t index, std::size_t /*entryCount*/) override {
        index_ = index;
        entryShare_.reset();
        showLine(0, 1);
    }
    void entryProgress(std::size_t index, std::uint64_t done, std::uint64_t total) override {
        index_ = index;
        // Rounded as the batch's share, so that a batch of one file shows one figure twice.
        entryShare_ = quenlix::batchProgressWithin(0, 1, done, total);
        showLine(done, total);
    }
    void entryFailed(std::size_t, const std::string& entry, quenlix::Failure failure) override {
        afterwards_.push_back(quenlix::cli::consoleName(entry) + ": " +
                              quenlix::failureText(failure) + "\n");
        allConverted_ = false;
    }
    void entryConverted(std::size_t, const std::string& entry,
                        std::optional<quenlix::EntryNote> note) override {
        ++converted_;
        noteHowFar();
        if (note) {
            afterwards_.push_back(quenlix::cli::consoleName(entry) + " (" +
                                  quenlix::noteText(*note) + ")\n");
        }
    }
    void batchRefused(const std::string& reason) override {
        afterwards_.push_back(std::string(kProgram) + ": " +
                              quenlix::cli::consoleName(quenlix::refusalText(reason)) + "\n");
        allConverted_ = false;
    }
    void batchFinished(const std::vector<quenlix::EntryOutcome>&) override {
        finish();
        for (const std::string& line : afterwards_) {
            quenlix::writeText(stderr, line);
        }
    }

    bool allConverted() const { return allConverted_; }

    // Also left by an exception, whose report then follows on a line of its own.
    ~ConsoleReport() override { finish(); }

  private:
    // The time left is estimated from the time so far and the share of the batch done, once
    // there is enough of both to go on.
    static constexpr std::chrono::seconds kEstimateAfter{2};

    // The line for the current entry, `done` of its `total` work done: the batch's percentage
    // as the window's bar gives it, the entry's own share where it told one, the time left.
    void showLine(std::uint64_t done, std::uint64_t total) {
        if (!showProgress_) {
            return;
        }
        const int percent = quenlix::batchProgressWithin(index_, count_, done, total);
        const std::string line = std::string(kProgram) + ": " +
                                 quenlix::consoleProgress(index_, count_, percent, entryShare_,
                                                          secondsLeft(done, total));
        // Spaces over what is left of a longer line before it.
        const std::size_t padding = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
        quenlix::writeText(stderr, "\r" + line + std::string(padding, ' '));
        std::fflush(stderr);
        shownLength_ = line.size();
    }

    std::optional<long> secondsLeft(std::uint64_t done, std::uint64_t total) const {
        const long double entryShare =
            total == 0 ? 0.0L : static_cast<long double>(done) / static_cast<long double>(total);
        const long double share =
            (static_cast<long double>(index_) + entryShare) / static_cast<long double>(count_);
        const auto elapsed = std::chrono::duration<long double>(Clock::now() - started_);
        if (share <= 0 || elapsed < kEstimateAfter) {
            return std::nullopt;
        }
        return static_cast<long>(elapsed.count() * (1 - share) / share + 0.5L);
    }

    // What a terminating signal says of the batch: the entries converted so far.
    void noteHowFar() const {
        if (showProgress_) {
            const std::size_t converted = oneTableAtTheEnd_ ? 0 : converted_;
            quenlix::platform::setSignalNote("\n" + std::string(kProgram) + ": " +
                                             quenlix::stoppedText(converted, count_) + "\n");
        }
    }

    // Ends the progress line, so that what follows on standard error starts a line of its own.
    void finish() {
        if (showProgress_ && count_ > 0 && !finished_) {
            std::fputs("\n", stderr);
        }
        if (showProgress_) {
            quenlix::platform::setSignalNote("");
        }
        finished_ = true;
    }

    bool showProgress_;
    bool oneTableAtTheEnd_;
    std::size_t count_ = 0;
    std::size_t index_ = 0;
    std::size_t converted_ = 0;
    std::optional<int> entryShare_;  // the current entry's own percentage, once it told one
    Clock::time_point started_;
    std::size_t shownLength_ = 0;
    bool finished_ = false;
    bool allConverted_ = true;
    std::vector<std::string> afterwards_;  // the lines that follow the progress line
};

// The watch's report: one line per conversion as it ends, the file on standard output where it
// was converted without a note; a failure, a note and a file that stayed short on standard
// error, in the batch's words.
class WatchReport : public quenlix::WatchObserver {
  public:
    void batchStarted(std::size_t) override {}
    void entryStarted(std::size_t, std::size_t) override {}
    void entryFailed(std::size_t, const std::string& entry, quenlix::Failure failure) override {
        say(stderr, quenlix::cli::consoleName(entry) + ": " + quenlix::failureText(failure));
    }
    void entryConverted(std::size_t, const std::string& entry,
                        std::optional<quenlix::EntryNote> note) override {
        if (note) {
            say(stderr, quenlix::cli::consoleName(entry) + " (" + quenlix::noteText(*note) + ")");
        } else {
            say(stdout, quenlix::cli::consoleName(entry));
        }
    }
    void batchFinished(const std::vector<quenlix::EntryOutcome>&) override {}
    void entryIncomplete(const std::string& entry) override {
        say(stderr, quenlix::cli::consoleName(entry) + ": unvollständig");
    }

  private:
    // Each line leaves at once, also into a pipe or a log file someone follows.
    static void say(std::FILE* stream, const std::string& line) {
        quenlix::writeText(stream, line + "\n");
        std::fflush(stream);
    }
};

int usageError(const std::string& problem) {
    quenlix::writeText(
        stderr, std::string(kProgram) + ": " + problem + " (try '" + kProgram + " --help')\n");
    return 2;
}

std::optional<quenlix::XUnit> parseUnit(const std::string& text) {
    if (text == "nm") {
        return quenlix::XUnit::Wavelength;
    }
    if (text == "wavenumber") {
        return quenlix::XUnit::Wavenumber;
    }
    if (text == "raman") {
        return quenlix::XUnit::RamanShift;
    }
    return std::nullopt;
}

bool isLongOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// Accepts "-u X", "--unit X", "--unit=X"; returns the value or nullopt when it is missing.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& longName) {
    const std::string& arg = args[i];
    const std::string prefix = longName + "=";
    if (arg.rfind(prefix, 0) == 0) {
        return arg.substr(prefix.size());
    }
    if (i + 1 >= args.size()) {
        return std::nullopt;
    }
    return args[++i];
}

// Each entry's input found as a conversion finds it, and described; returns the exit status.
int describeEntries(const std::vector<std::string>& entries, bool asJson) {
    int status = 0;
    for (const std::string& entry : entries) {
        const quenlix::EntryNames names =
            quenlix::deriveEntryNames(entry, "", quenlix::nativePathStyle());
        const std::string found = quenlix::findInputFile(entry, names);
        const auto described = quenlix::describeSpeFile(found.empty() ? names.inputPath : found);
        if (const auto* failure = std::get_if<quenlix::Failure>(&described)) {
            std::fflush(stdout);
            quenlix::writeText(stderr, quenlix::cli::consoleName(entry) + ": " +
                                           quenlix::failureText(*failure) + "\n");
            status = 1;
            continue;
        }
        const auto& metadata = std::get<quenlix::SpeMetadata>(described);
        const std::string text = asJson ? quenlix::cli::infoJson(entry, metadata) + "\n"
                                        : quenlix::cli::infoText(entry, metadata);
        quenlix::writeText(stdout, text);
    }
    return status;
}

// Reports what ended the program unexpectedly; returns the exit status.
int unexpectedError(const std::string& what) {
    std::fflush(stdout);
    // The reason may quote a path (a file system error does).
    quenlix::writeText(stderr,
                       std::string(kProgram) + ": " + quenlix::cli::consoleName(what) + "\n");
    return 1;
}

// Reported once for the whole batch: every entry would fail on it alike.
bool outputFolderMissing(const std::string& folder) {
    std::error_code error;
    return !folder.empty() &&
           !std::filesystem::is_directory(quenlix::platform::pathFromText(folder), error);
}

// Watches the folder until a signal ends the process; returns the exit status when the folder
// cannot be watched.
int watch(const quenlix::WatchRequest& request) {
    std::error_code error;
    if (!std::filesystem::is_directory(quenlix::platform::pathFromText(request.folder), error)) {
        quenlix::writeText(stderr, std::string(kProgram) + ": Ordner nicht gefunden: " +
                                       quenlix::cli::consoleName(request.folder) + "\n");
        return 1;
    }
    WatchReport report;
    // Without a stop request the watch ends only when the folder goes, with the reason.
    const std::string reason = quenlix::watchFolder(request, report).value_or("");
    quenlix::writeText(stderr, std::string(kProgram) + ": " +
                                   quenlix::cli::consoleName(request.folder) + ": " + reason +
                                   "\n");
    return 1;
}

// Joins the request's entries into the one table `output`; returns the exit status.
int join(const quenlix::BatchRequest& request, const std::string& output) {
    quenlix::JoinRequest joinRequest;
    joinRequest.entries = request.entries;
    joinRequest.output = output;
    joinRequest.unit = request.unit;
    joinRequest.format = request.format;
    joinRequest.frameTimes = request.frameTimes;
    ConsoleReport report(isatty(STDERR_FILENO) != 0, true);
    const quenlix::JoinResult result = quenlix::joinTables(joinRequest, report);
    return report.allConverted() && !result.refusal ? 0 : 1;
}

// The options, then the description or the conversion; returns the exit status.
int run(const std::vector<std::string>& args) {
    quenlix::BatchRequest request;
    bool onlyFiles = false;
    bool info = false;
    bool json = false;
    bool convertOptions = false;
    std::optional<std::string> watchedFolder;
    std::optional<std::string> joinedTable;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            request.entries.push_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "-V" || arg == "--version") {
            std::printf("%s %s\n", kProgram, quenlix::kVersion);
            return 0;
        } else if (arg == "-u" || isLongOption(arg, "--unit")) {
            const auto value = optionValue(args, i, "--unit");
            const auto unit = value ? parseUnit(*value) : std::nullopt;
            if (!unit) {
                return usageError("the unit must be nm, wavenumber or raman");
            }
            request.unit = *unit;
            convertOptions = true;
        } else if (arg == "-f" || isLongOption(arg, "--format")) {
            const auto value = optionValue(args, i, "--format");
            const auto format = value ? quenlix::tableFormatOfWord(*value) : std::nullopt;
            if (!format) {
                return usageError("the format must be txt, csv, csv-de or jcamp");
            }
            request.format = *format;
            convertOptions = true;
        } else if (arg == "-o" || isLongOption(arg, "--output")) {
            const auto value = optionValue(args, i, "--output");
            if (!value) {
                return usageError("-o needs a folder");
            }
            request.outputFolder = *value;
            convertOptions = true;
        } else if (arg == "--frame-times") {
            request.frameTimes = true;
            convertOptions = true;
        } else if (arg == "-w" || isLongOption(arg, "--watch")) {
            watchedFolder = optionValue(args, i, "--watch");
            if (!watchedFolder) {
                return usageError("--watch needs a folder");
            }
        } else if (arg == "-j" || isLongOption(arg, "--join")) {
            joinedTable = optionValue(args, i, "--join");
            if (!joinedTable || joinedTable->empty()) {
                return usageError("--join needs the joined table's path");
            }
        } else if (arg == "-i" || arg == "--info") {
            info = true;
        } else if (arg == "--json") {
            json = true;
        } else {
            return usageError("unknown option '" + quenlix::cli::consoleName(arg) + "'");
        }
    }
    if (joinedTable) {
        if (watchedFolder || info || !request.outputFolder.empty()) {
            return usageError("--join names its table: --watch, --info and -o do not apply");
        }
        if (request.format == quenlix::TableFormat::Jcamp) {
            return usageError("--join writes txt, csv or csv-de");
        }
        if (request.entries.size() < 2) {
            return usageError("--join needs at least two files");
        }
        return join(request, *joinedTable);
    }
    if (watchedFolder && (info || !request.entries.empty())) {
        return usageError("--watch takes no files and no --info");
    }
    if (request.entries.empty() && !watchedFolder) {
        return usageError("no input files");
    }
    if (json && !info) {
        return usageError("--json needs --info");
    }
    if (info && convertOptions) {
        return usageError("--info converts nothing: -u, -f, -o and --frame-times do not apply");
    }
    if (info) {
        return describeEntries(request.entries, json);
    }
    if (outputFolderMissing(request.outputFolder)) {
        quenlix::writeText(stderr, std::string(kProgram) + ": Ausgabeordner nicht gefunden: " +
                                       quenlix::cli::consoleName(request.outputFolder) + "\n");
        return 1;
    }

    if (watchedFolder) {
        return watch({*watchedFolder, request.outputFolder, request.unit, request.format,
                      request.frameTimes});
    }

    ConsoleReport report(isatty(STDERR_FILENO) != 0);
    quenlix::runBatch(request, report);
    return report.allConverted() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl+C, a kill or a closed terminal leave no named temporary table behind.
    quenlix::removeTemporaryTablesOnSignals();
    // What escapes (memory or threads running out, say) ends the program in an orderly way: the
    // tables under way are discarded as the stack unwinds, and the reason is said, not left to an
    // abort.
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        return unexpectedError(error.what());
    } catch (...) {
        return unexpectedError("unknown error");
    }
}
