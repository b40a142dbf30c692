#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "MemoryScratch.h"
#include "RecordingObserver.h"
#include "SpeFixture.h"
#include "TableLines.h"
#include "batch/Batch.h"
#include "join/SeriesJoin.h"
#include "table/DelimitedSink.h"

using namespace quenlix;
using namespace quenlix::testing;

namespace {

struct Joined {
    JoinResult result;
    std::vector<std::string> events;
};

Joined runJoin(const JoinRequest& request) {
    RecordingObserver observer;
    Joined joined;
    joined.result = joinTables(request, observer);
    joined.events = observer.events;
    return joined;
}

JoinRequest joinOf(const TempFolder& dir, const std::vector<std::string>& names,
                   XUnit unit = XUnit::Wavelength) {
    JoinRequest request;
    for (const std::string& name : names) {
        request.entries.push_back(dir / name);
    }
    request.output = dir / "serie.txt";
    request.unit = unit;
    return request;
}

// Each entry's own table, converted alone into `folder` as a batch does.
std::vector<std::string> singleTables(const JoinRequest& join, const std::string& folder) {
    std::filesystem::create_directory(folder);
    BatchRequest request;
    request.entries = join.entries;
    request.outputFolder = folder;
    request.unit = join.unit;
    request.frameTimes = join.frameTimes;
    RecordingObserver observer;
    runBatch(request, observer);
    std::vector<std::string> tables;
    for (const std::string& entry : join.entries) {
        const EntryNames names = deriveEntryNames(entry, folder, nativePathStyle());
        tables.push_back(readFile(names.outputPath));
    }
    return tables;
}

// A line without its first cell (from its first TAB on), and each TAB followed by `prefix`.
std::string cellsOf(const std::string& line, const std::string& prefix = "") {
    std::string cells;
    const std::size_t tab = line.find('\t');
    for (std::size_t k = tab == std::string::npos ? line.size() : tab; k < line.size(); ++k) {
        cells += line[k];
        if (line[k] == '\t') {
            cells += prefix;
        }
    }
    return cells;
}

// The joined table as made from the single tables of the same scale, named `names` as line 1
// shows them: one x column, every table's cells of each row after it.
std::string joinedFromSingles(const std::vector<std::string>& singles,
                              const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& table : singles) {
        lines.push_back(linesOf(table));
    }
    std::string joined = names.front() + " bis " + names.back() + " (" +
                         std::to_string(names.size()) + " Dateien) Calib from " + names.front() +
                         " History Cosm\r\n" + lines[0][1] + "\r\ncm";
    for (std::size_t p = 0; p < lines.size(); ++p) {
        joined += cellsOf(lines[p][2], names[p] + ":");
    }
    joined += "\r\n";
    for (std::size_t row = 3; row < lines[0].size(); ++row) {
        joined += lines[0][row].substr(0, lines[0][row].find('\t'));
        for (const auto& table : lines) {
            joined += cellsOf(table[row]);
        }
        joined += "\r\n";
    }
    return joined;
}

// Float samples of two frames, whose cells take the number format's every way.
SpeFixture floatFixture(float base) {
    SpeFixture f;
    f.calibration({500.0, 0.1}).xdim(3).frames(2).datatype(0);
    f.samplesF32({base + 0.12345f, base * 2.0f, -0.0004f, base + 480.5505f, 7.0f, 1e-3f});
    return f;
}

TEST(SeriesJoin, EqualXColumnsGiveOneXColumnAndNamedHeadings) {
    TempFolder dir;
    probeFixture().writeTo(dir / "A.spe");
    probeFixture().frames(2).truncate(4100).samplesU16({1, 2, 3, 4}).writeTo(dir / "B.spe");
    probeFixture().truncate(4100).samplesU16({5, 6}).writeTo(dir / "C.SPE");
    const Joined joined = runJoin(joinOf(dir, {"A.spe", "B.spe", "C.SPE"}));
    EXPECT_FALSE(joined.result.refusal);
    EXPECT_EQ(readFile(dir / "serie.txt"),
              "A.spe bis C.SPE (3 Dateien) Calib from A.spe History Cosm\r\n"
              "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
              "cm\tA.spe:int1\tB.spe:int1\tB.spe:int2\tC.SPE:int1\r\n"
              "500.100\t812.000\t1.000\t3.000\t5.000\r\n"
              "500.200\t790.000\t2.000\t4.000\t6.000\r\n");
    EXPECT_EQ(joined.events,
              (std::vector<std::string>{"batch started 3", "entry 0 of 3",
                                        "converted 0 " + (dir / "A.spe"), "entry 1 of 3",
                                        "converted 1 " + (dir / "B.spe"), "entry 2 of 3",
                                        "converted 2 " + (dir / "C.SPE"), "batch finished + + +"}));
}

// Every cell of the joined table is its single table's, also where the entries are read in
// bands of rows (a sample budget of a few bytes) and their tables made by helper threads.
TEST(SeriesJoin, CellsAreTheSingleTablesCells) {
    struct Case {
        const char* name;
        std::size_t sampleBudget;
        unsigned tableThreads;
    };
    for (const Case c : {Case{"whole", Banding::kDefaultSampleBudget, 0}, Case{"banded", 16, 0},
                         Case{"helpers", Banding::kDefaultSampleBudget, 2}}) {
        TempFolder dir;
        // A Raman shift from each file's laser line.
        floatFixture(100.0f).laser(532.0).writeTo(dir / "a.spe");
        floatFixture(-3.5f).laser(532.0).writeTo(dir / "b.spe");
        floatFixture(500.0f).laser(532.0).writeTo(dir / "c.spe");
        JoinRequest request = joinOf(dir, {"a.spe", "b.spe", "c.spe"}, XUnit::RamanShift);
        request.sampleBudget = c.sampleBudget;
        request.tableThreads = c.tableThreads;
        const Joined joined = runJoin(request);
        ASSERT_FALSE(joined.result.refusal) << c.name << ": " << *joined.result.refusal;
        EXPECT_EQ(
            readFile(dir / "serie.txt"),
            joinedFromSingles(singleTables(request, dir / "single"), {"a.spe", "b.spe", "c.spe"}))
            << c.name;
    }
}

// One scale for the whole table: thousands of counts where any entry's own table is in them,
// every entry's cells then in thousands; counts where none is.
TEST(SeriesJoin, ThousandsWhereAnyEntryNeedsThem) {
    TempFolder dir;
    probeFixture().writeTo(dir / "low.spe");
    probeFixture().truncate(4100).samplesU16({1101, 5}).writeTo(dir / "high.spe");
    probeFixture().truncate(4100).samplesU16({1100, 1100}).writeTo(dir / "edge.spe");
    for (const std::size_t budget : {Banding::kDefaultSampleBudget, std::size_t{2}}) {
        JoinRequest request = joinOf(dir, {"low.spe", "high.spe", "edge.spe"});
        request.sampleBudget = budget;
        ASSERT_FALSE(runJoin(request).result.refusal);
        EXPECT_EQ(readFile(dir / "serie.txt"),
                  "low.spe bis edge.spe (3 Dateien) Calib from low.spe History Cosm\r\n"
                  "x-data = Wavelength  [nm] y-data = Intensity[kcounts / 1.0s]\r\n"
                  "cm\tlow.spe:int1\thigh.spe:int1\tedge.spe:int1\r\n"
                  "500.100\t0.812\t1.101\t1.100\r\n"
                  "500.200\t0.790\t0.005\t1.100\r\n")
            << "budget " << budget;
        request.entries = {dir / "low.spe", dir / "edge.spe"};
        ASSERT_FALSE(runJoin(request).result.refusal);
        EXPECT_NE(readFile(dir / "serie.txt")
                      .find("[counts / 1.0s]\r\ncm\tlow.spe:int1\tedge.spe:"
                            "int1\r\n500.100\t812.000\t1100.000\r\n"),
                  std::string::npos);
    }
}

// An x column (its label, its rows or a cell) or an exposure other than the first entry's
// refuses the join, naming the entry: nothing is written, an older table stays as it was.
TEST(SeriesJoin, OtherXColumnOrExposureRefusesTheJoin) {
    struct Case {
        const char* name;
        std::function<SpeFixture()> second;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"pixel count", [] { return probeFixture().xdim(3).samplesU16({7}); },
         "x-Spalte von B.spe weicht ab: 3 statt 2 Zeilen"},
        {"calibration",
         [] {
             return probeFixture().calibration({500.0, 0.1004});
         },
         "x-Spalte von B.spe weicht ab: Zeile 2: 500.201 statt 500.200"},
        {"calibration's first cell",
         [] {
             return probeFixture().calibration({499.0, 0.1});
         },
         "x-Spalte von B.spe weicht ab: Zeile 1: 499.100 statt 500.100"},
        {"unit label",
         [] {
             return probeFixture().xDimDet(0).calibration({0.0, 0.0});
         },
         "x-Spalte von B.spe weicht ab: x-data = Pixel statt x-data = Wavelength  [nm]"},
        {"exposure", [] { return probeFixture().exposure(2.0f); },
         "Belichtungszeit von B.spe weicht ab: 2.0 s statt 1.0 s"},
        {"exposure below the heading's decimal", [] { return probeFixture().exposure(1.01f); },
         "Belichtungszeit von B.spe weicht ab: 1.01 s statt 1.00 s"},
        {"regions", [] { return twoRegionFile(); }, "Bereiche von B.spe weichen ab: 2 statt 1"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        probeFixture().writeTo(dir / "A.spe");
        c.second().writeTo(dir / "B.spe");
        probeFixture().writeTo(dir / "C.spe");
        writeFile(dir / "serie.txt", "older");
        const auto before = dir.list();
        const Joined joined = runJoin(joinOf(dir, {"A.spe", "B.spe", "C.spe"}));
        ASSERT_TRUE(joined.result.refusal) << c.name;
        EXPECT_EQ(*joined.result.refusal, c.refusal) << c.name;
        EXPECT_EQ(readFile(dir / "serie.txt"), "older") << c.name;
        EXPECT_EQ(dir.list(), before) << c.name;
        EXPECT_EQ(joined.events,
                  (std::vector<std::string>{"batch started 3", std::string("refused: ") + c.refusal,
                                            "batch finished ~ ~ ~"}))
            << c.name;
    }
}

// The calibration that differs only in a cell's last digit before rounding gives the same cells:
// the columns join, since the table shows the same x.
TEST(SeriesJoin, XColumnsCompareAsTheTableWritesThem) {
    TempFolder dir;
    probeFixture().writeTo(dir / "A.spe");
    probeFixture().calibration({500.0000001, 0.1}).writeTo(dir / "B.spe");
    EXPECT_FALSE(runJoin(joinOf(dir, {"A.spe", "B.spe"})).result.refusal);
}

// An entry that fails is reported as in a batch and left out; the others are joined.
TEST(SeriesJoin, FailingEntryIsLeftOutAndReported) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> writeSecond;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "Datei nicht gefunden"},
        {"wrong format",
         [](const std::string& path) { probeFixture().identifier(42).writeTo(path); },
         "Falsches Dateiformat"},
        {"floating-point fault",
         [](const std::string& path) { probeFixture().laser(0.0).writeTo(path); },
         "Gleitkommadivision durch Null (Laserlinie 0 nm)"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        probeFixture().laser(532.0).writeTo(dir / "A.spe");
        c.writeSecond(dir / "B.spe");
        probeFixture().laser(532.0).truncate(4100).samplesU16({1, 2}).writeTo(dir / "C.spe");
        const JoinRequest request = joinOf(dir, {"A.spe", "B.spe", "C.spe"}, XUnit::RamanShift);
        const Joined joined = runJoin(request);
        ASSERT_FALSE(joined.result.refusal) << c.name;
        EXPECT_EQ(joined.events,
                  (std::vector<std::string>{
                      "batch started 3", "entry 0 of 3", "converted 0 " + request.entries[0],
                      "entry 1 of 3", "failed 1 " + request.entries[1] + ": " + c.failure,
                      "entry 2 of 3", "converted 2 " + request.entries[2], "batch finished + - +"}))
            << c.name;
        const std::vector<std::string> lines = linesOf(readFile(dir / "serie.txt"));
        ASSERT_EQ(lines.size(), 5u) << c.name;
        EXPECT_EQ(lines[0], "A.spe bis C.spe (2 Dateien) Calib from A.spe History Cosm");
        EXPECT_EQ(lines[2], "cm\tA.spe:int1\tC.spe:int1");
        EXPECT_EQ(cellsOf(lines[3]), "\t812.000\t1.000");
    }
}

// Fewer than two entries that convert: nothing is written, the failures are told and the
// reason is said.
TEST(SeriesJoin, FewerThanTwoConvertibleWritesNothing) {
    TempFolder dir;
    probeFixture().writeTo(dir / "A.spe");
    probeFixture().identifier(42).writeTo(dir / "B.spe");
    writeFile(dir / "serie.txt", "older");
    const JoinRequest request = joinOf(dir, {"A.spe", "B.spe", "gone.spe"});
    const Joined joined = runJoin(request);
    EXPECT_EQ(joined.result.refusal, "Weniger als zwei Dateien konvertierbar");
    EXPECT_EQ(joined.events,
              (std::vector<std::string>{
                  "batch started 3", "entry 1 of 3",
                  "failed 1 " + request.entries[1] + ": Falsches Dateiformat", "entry 2 of 3",
                  "failed 2 " + request.entries[2] + ": Datei nicht gefunden",
                  "refused: Weniger als zwei Dateien konvertierbar", "batch finished ~ - -"}));
    EXPECT_EQ(readFile(dir / "serie.txt"), "older");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.spe", "B.spe", "serie.txt"}));
}

// A file of several regions joins region by region, each region's table named as the batch
// names them beside the joined table.
TEST(SeriesJoin, RegionsJoinEachIntoATableOfItsOwn) {
    TempFolder dir;
    twoRegionFile().writeTo(dir / "r1.spe");
    SpeFixture second = newerHeader();
    second.samplesU16({1, 2, 3, 4, 5, 6, 7, 0, 0, 8, 9, 10, 11, 12, 13, 14, 0, 0});
    second.footer(twoRegionFooter().text());
    second.writeTo(dir / "r2.spe");
    JoinRequest request = joinOf(dir, {"r1.spe", "r2.spe"});
    request.output = dir / "serie.dat";
    ASSERT_FALSE(runJoin(request).result.refusal);
    const std::string joined = readFile(dir / "serie.dat");
    EXPECT_EQ(joined,
              joinedFromSingles(singleTables(request, dir / "single"), {"r1.spe", "r2.spe"}));
    // Region 2 of r1 starts with 1200 counts, so the joined table of region 2 is in thousands,
    // r2's columns too, while region 1 stays in counts.
    EXPECT_EQ(readFile(dir / "serie_roi2.dat"),
              "r1.spe bis r2.spe (2 Dateien) Calib from r1.spe History Cosm\r\n"
              "x-data = Wavelength  [nm] y-data = Intensity[kcounts / 0.0s]\r\n"
              "cm\tr1.spe:int1\tr1.spe:int2\tr1.spe:int3\tr1.spe:int4"
              "\tr2.spe:int1\tr2.spe:int2\tr2.spe:int3\tr2.spe:int4\r\n"
              "501.500\t1.200\t0.003\t0.005\t0.007\t0.004\t0.006\t0.011\t0.013\r\n"
              "503.500\t0.002\t0.004\t0.006\t0.008\t0.005\t0.007\t0.012\t0.014\r\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"r1.spe", "r2.spe", "serie.dat",
                                                    "serie_roi2.dat", "single"}));
}

// csv and csv-de hold what the delimited sink makes of the joined text table.
TEST(SeriesJoin, CsvIsTheDelimitedJoinedTable) {
    TempFolder dir;
    floatFixture(100.0f).writeTo(dir / "a.spe");
    floatFixture(2.5f).writeTo(dir / "b,c.spe");
    JoinRequest request = joinOf(dir, {"a.spe", "b,c.spe"});
    ASSERT_FALSE(runJoin(request).result.refusal);
    const std::string text = readFile(dir / "serie.txt");
    for (const TableFormat format : {TableFormat::Csv, TableFormat::CsvGerman}) {
        request.format = format;
        request.output = dir / "serie.csv";
        ASSERT_FALSE(runJoin(request).result.refusal);
        StringSink expected;
        DelimitedSink delimited(expected, format);
        delimited.write(text.data(), text.size());
        delimited.finish();
        EXPECT_EQ(readFile(dir / "serie.csv"), expected.text) << tableFormatWord(format);
    }
    request.format = TableFormat::Jcamp;
    request.output = dir / "serie.jdx";
    EXPECT_EQ(runJoin(request).result.refusal,
              "JCAMP-DX fasst keine Serie zu einer Tabelle zusammen (txt, csv oder csv-de "
              "wählen)");
    EXPECT_FALSE(std::filesystem::exists(dir / "serie.jdx"));
}

// With the frames' starts asked for, the fourth line holds each column's, empty cells for an
// entry that keeps none; without any entry keeping them, the table has three heading lines.
TEST(SeriesJoin, FrameTimesGiveEachColumnsStart) {
    SpeFixture times = frameStartsFixture();
    times.exposure(1.0f);
    TempFolder dir;
    probeFixture().writeTo(dir / "plain.spe");
    times.writeTo(dir / "times.spe");
    JoinRequest request = joinOf(dir, {"plain.spe", "times.spe", "plain.spe"});
    request.frameTimes = true;
    ASSERT_FALSE(runJoin(request).result.refusal);
    EXPECT_EQ(readFile(dir / "serie.txt"),
              "plain.spe bis plain.spe (3 Dateien) Calib from plain.spe History Cosm\r\n"
              "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
              "cm\tplain.spe:int1\ttimes.spe:int1\ttimes.spe:int2\tplain.spe:int1\r\n"
              "exposure start [s]\t\t0.100895\t1.398279\t\r\n"
              "500.100\t812.000\t812.000\t813.000\t812.000\r\n"
              "500.200\t790.000\t790.000\t791.000\t790.000\r\n");
    request.entries = {dir / "plain.spe", dir / "plain.spe"};
    ASSERT_FALSE(runJoin(request).result.refusal);
    EXPECT_EQ(linesOf(readFile(dir / "serie.txt")).size(), 5u);
}

// A table that would replace one of the files it is made of is not written.
TEST(SeriesJoin, TableNeverReplacesAnInput) {
    TempFolder dir;
    probeFixture().writeTo(dir / "A.spe");
    probeFixture().writeTo(dir / "B.spe");
    const std::string before = readFile(dir / "B.spe");
    JoinRequest request = joinOf(dir, {"A.spe", "B.spe"});
    request.output = dir / "B.spe";
    EXPECT_EQ(runJoin(request).result.refusal, "Die Tabelle würde eine der Dateien ersetzen");
    EXPECT_EQ(readFile(dir / "B.spe"), before);
}

// A scratch that asks the join to stop once it has been read from: the merge is under way.
class StoppingScratch final : public ScratchBytes {
  public:
    StoppingScratch(MemoryScratch::Use& use, StopRequest& stop)
        : bytes_(use, kNeverFails, false), stop_(stop) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        stop_.request();
        return bytes_.read(offset, into);
    }
    bool write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return bytes_.write(offset, bytes);
    }

  private:
    MemoryScratch bytes_;
    StopRequest& stop_;
};

// A stop while entries are converted or while the joined table is made leaves nothing: an
// older table of the name stays, no temporary file is left.
TEST(SeriesJoin, StopLeavesNothing) {
    struct StopOnConverted : RecordingObserver {
        StopRequest* stop = nullptr;
        void entryConverted(std::size_t index, const std::string& entry,
                            std::optional<EntryNote> note) override {
            RecordingObserver::entryConverted(index, entry, note);
            if (index == 1 && stop != nullptr) {
                stop->request();
            }
        }
    };
    for (const bool inMerge : {false, true}) {
        TempFolder dir;
        for (const char* name : {"a.spe", "b.spe", "c.spe"}) {
            probeFixture().writeTo(dir / name);
        }
        writeFile(dir / "serie.txt", "older");
        const auto before = dir.list();
        StopRequest stop;
        MemoryScratch::Use use;
        JoinRequest request = joinOf(dir, {"a.spe", "b.spe", "c.spe"});
        request.stop = &stop;
        StopOnConverted observer;
        if (inMerge) {
            request.scratch = [&use, &stop](const ScratchRoom&) {
                return std::make_unique<StoppingScratch>(use, stop);
            };
        } else {
            observer.stop = &stop;
        }
        const JoinResult result = joinTables(request, observer);
        EXPECT_FALSE(result.refusal);
        EXPECT_EQ(observer.events.back(), "batch finished ~ ~ ~") << inMerge;
        EXPECT_EQ(readFile(dir / "serie.txt"), "older") << inMerge;
        EXPECT_EQ(dir.list(), before) << inMerge;
    }
}

// A scratch that cannot be written (a full disk) or read back refuses the join.
TEST(SeriesJoin, ScratchThatFailsRefusesTheJoin) {
    struct Case {
        const char* name;
        std::uint64_t failWritesFrom;
        bool failReads;
        const char* refusal;
    };
    for (const Case c :
         {Case{"write", 100, false, "Zwischendatei kann nicht geschrieben werden"},
          Case{"read", kNeverFails, true, "Zwischendatei kann nicht gelesen werden"}}) {
        TempFolder dir;
        probeFixture().writeTo(dir / "a.spe");
        probeFixture().writeTo(dir / "b.spe");
        MemoryScratch::Use use;
        JoinRequest request = joinOf(dir, {"a.spe", "b.spe"});
        request.scratch = memoryScratch(use, c.failWritesFrom, c.failReads);
        EXPECT_EQ(runJoin(request).result.refusal, c.refusal) << c.name;
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.spe", "b.spe"})) << c.name;
    }
}

}  // namespace
