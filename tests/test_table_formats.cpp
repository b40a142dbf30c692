#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeFixture.h"
#include "batch/SpeConversion.h"
#include "table/DelimitedSink.h"
#include "table/TableFormat.h"

using namespace quenlix;
using quenlix::testing::probeFixture;
using quenlix::testing::SpeFixture;

namespace {

// The tables of `fixture` in `format`, for base name "probe1", extension ".SPE"; with `budget`,
// its samples read a band of rows (or for JCAMP-DX a run) at a time within that many bytes.
std::vector<std::string> tablesOf(const SpeFixture& fixture, TableFormat format, XUnit unit,
                                  std::size_t budget = Banding::kDefaultSampleBudget,
                                  const std::string& baseName = "probe1") {
    const MemorySource in(fixture.bytes());
    Workspace workspace;
    Banding banding;
    banding.sampleBudget = budget;
    StringTables tables;
    const std::optional<Failure> failure =
        convertSpe(in, {baseName, ".SPE", format}, unit, tables, 0, nullptr, workspace, banding);
    EXPECT_FALSE(failure) << failureText(*failure);
    std::vector<std::string> texts;
    for (const StringSink& table : tables.tables) {
        texts.push_back(table.text);
    }
    return texts;
}

std::string tableOf(const SpeFixture& fixture, TableFormat format, XUnit unit) {
    const std::vector<std::string> tables = tablesOf(fixture, format, unit);
    return tables.empty() ? std::string() : tables[0];
}

// Two frames of three pixels, kcounts (the first run exceeds 1100), 0.5 s, laser line 532 nm.
SpeFixture kineticFixture() {
    SpeFixture f;
    f.calibration({500.0, 0.1}).xdim(3).frames(2).datatype(3).exposure(0.5f).laser(532.0);
    f.samplesU16({1101, 800, 2500, 7, 0, 65535});
    return f;
}

TEST(TableFormats, WordsAndExtensions) {
    const struct {
        const char* word;
        TableFormat format;
        const char* extension;
    } cases[] = {{"txt", TableFormat::Text, ".txt"},
                 {"csv", TableFormat::Csv, ".csv"},
                 {"csv-de", TableFormat::CsvGerman, ".csv"},
                 {"jcamp", TableFormat::Jcamp, ".jdx"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tableFormatOfWord(c.word), c.format) << c.word;
        EXPECT_EQ(tableFormatWord(c.format), c.word);
        EXPECT_EQ(tableExtension(c.format), c.extension) << c.word;
    }
    for (const char* word : {"", "TXT", "csv ", "jdx", "csv_de", "tsv"}) {
        EXPECT_FALSE(tableFormatOfWord(word)) << word;
    }
}

// The worked example's table in every format, byte for byte: the text table as it is, the same
// lines with other separators, and a JCAMP-DX block of its one column.
TEST(TableFormats, ProbeInEveryFormat) {
    const struct {
        const char* name;
        TableFormat format;
        const char* table;
    } cases[] = {
        {"txt", TableFormat::Text,
         "probe1.SPE Calib from probe1.SPE History Cosm\r\n"
         "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
         "cm\tint1\r\n"
         "500.100\t812.000\r\n"
         "500.200\t790.000\r\n"},
        {"csv", TableFormat::Csv,
         "probe1.SPE Calib from probe1.SPE History Cosm\r\n"
         "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
         "cm,int1\r\n"
         "500.100,812.000\r\n"
         "500.200,790.000\r\n"},
        {"csv-de", TableFormat::CsvGerman,
         "probe1.SPE Calib from probe1.SPE History Cosm\r\n"
         "x-data = Wavelength  [nm] y-data = Intensity[counts / 1.0s]\r\n"
         "cm;int1\r\n"
         "500,100;812,000\r\n"
         "500,200;790,000\r\n"},
        {"jcamp", TableFormat::Jcamp,
         "##TITLE=probe1.SPE int1\r\n"
         "##JCAMP-DX=5.01\r\n"
         "##DATA TYPE=UV/VIS SPECTRUM\r\n"
         "##ORIGIN=probe1.SPE\r\n"
         "##OWNER=\r\n"
         "##DATA CLASS=XYPOINTS\r\n"
         "##$COLUMN=int1\r\n"
         "##$EXPOSURE TIME (S)=1.0\r\n"
         "##$LASER WAVELENGTH (NM)=532.000\r\n"
         "##XUNITS=NANOMETERS\r\n"
         "##YUNITS=COUNTS\r\n"
         "##XFACTOR=1\r\n"
         "##YFACTOR=1\r\n"
         "##FIRSTX=500.100\r\n"
         "##LASTX=500.200\r\n"
         "##FIRSTY=812.000\r\n"
         "##NPOINTS=2\r\n"
         "##XYPOINTS=(XY..XY)\r\n"
         "500.100, 812.000\r\n"
         "500.200, 790.000\r\n"
         "##END=\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tableOf(probeFixture().laser(532.0), c.format, XUnit::Wavelength), c.table)
            << c.name;
    }
}

// Two columns in kcounts under the Raman shift: negative x values keep their sign and digits, the
// decimal comma of csv-de replaces every decimal point of the rows, and JCAMP-DX makes a compound
// file of a block per column.
TEST(TableFormats, SeveralColumnsInThousands) {
    const std::string text = tableOf(kineticFixture(), TableFormat::Text, XUnit::RamanShift);
    ASSERT_EQ(text,
              "probe1.SPE Calib from probe1.SPE History Cosm\r\n"
              "x-data = Raman shift[/cm] y-data = Intensity[kcounts / 0.5s]\r\n"
              "cm\tint1\tint2\r\n"
              "-1199.008\t1.101\t0.007\r\n"
              "-1195.011\t0.800\t0.000\r\n"
              "-1191.015\t2.500\t65.535\r\n");
    EXPECT_EQ(tableOf(kineticFixture(), TableFormat::CsvGerman, XUnit::RamanShift),
              "probe1.SPE Calib from probe1.SPE History Cosm\r\n"
              "x-data = Raman shift[/cm] y-data = Intensity[kcounts / 0.5s]\r\n"
              "cm;int1;int2\r\n"
              "-1199,008;1,101;0,007\r\n"
              "-1195,011;0,800;0,000\r\n"
              "-1191,015;2,500;65,535\r\n");
    const std::string jcamp = tableOf(kineticFixture(), TableFormat::Jcamp, XUnit::RamanShift);
    EXPECT_EQ(jcamp.substr(0, jcamp.find("##TITLE=", 1)),
              "##TITLE=probe1.SPE\r\n"
              "##JCAMP-DX=5.01\r\n"
              "##DATA TYPE=LINK\r\n"
              "##ORIGIN=probe1.SPE\r\n"
              "##OWNER=\r\n"
              "##BLOCKS=2\r\n");
    for (const char* expected :
         {"##TITLE=probe1.SPE int2\r\n##JCAMP-DX=5.01\r\n##DATA TYPE=RAMAN SPECTRUM\r\n",
          "##BLOCK_ID=2\r\n", "##XUNITS=1/CM\r\n##YUNITS=KCOUNTS\r\n",
          "##$EXPOSURE TIME (S)=0.5\r\n",
          "##FIRSTX=-1199.008\r\n##LASTX=-1191.015\r\n##FIRSTY=0.007\r\n##NPOINTS=3\r\n"
          "##XYPOINTS=(XY..XY)\r\n-1199.008, 0.007\r\n-1195.011, 0.000\r\n-1191.015, 65.535\r\n"
          "##END=\r\n##END=\r\n"}) {
        EXPECT_NE(jcamp.find(expected), std::string::npos) << expected << "\n" << jcamp;
    }
    EXPECT_EQ(jcamp.size() - jcamp.rfind("##END=\r\n##END=\r\n"), 16u) << "ends with both ends";
}

// Line 1 names the file: a name holding the separator or a quote is one quoted field, its quotes
// doubled; the other CSV's separator needs no quotes.
TEST(TableFormats, FileNamesInLine1AreQuotedWhereTheyHoldTheSeparatorOrAQuote) {
    const struct {
        const char* baseName;
        TableFormat format;
        const char* line1;
    } cases[] = {
        {"a,b", TableFormat::Csv, "\"a,b.SPE Calib from a,b.SPE History Cosm\""},
        {"a,b", TableFormat::CsvGerman, "a,b.SPE Calib from a,b.SPE History Cosm"},
        {"a;b", TableFormat::Csv, "a;b.SPE Calib from a;b.SPE History Cosm"},
        {"a;b", TableFormat::CsvGerman, "\"a;b.SPE Calib from a;b.SPE History Cosm\""},
        {"say \"hi\"", TableFormat::Csv,
         "\"say \"\"hi\"\".SPE Calib from say \"\"hi\"\".SPE History Cosm\""},
        {"say \"hi\"", TableFormat::CsvGerman,
         "\"say \"\"hi\"\".SPE Calib from say \"\"hi\"\".SPE History Cosm\""},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> tables = tablesOf(
            probeFixture(), c.format, XUnit::Wavelength, Banding::kDefaultSampleBudget, c.baseName);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].substr(0, tables[0].find("\r\n")), c.line1) << c.baseName;
    }
}

// Fields as a CSV reader takes them back: quoted only where needed.
TEST(TableFormats, CsvFields) {
    const struct {
        const char* field;
        char separator;
        const char* written;
    } cases[] = {{"plain", ',', "plain"},     {"", ',', ""},
                 {"a,b", ',', "\"a,b\""},     {"a;b", ';', "\"a;b\""},
                 {"a\"b", ';', "\"a\"\"b\""}, {"a\rb", ',', "\"a\rb\""},
                 {"a\nb", ';', "\"a\nb\""}};
    for (const auto& c : cases) {
        EXPECT_EQ(csvField(c.field, c.separator), c.written) << c.field;
    }
}

// The text reaches the CSV filter in pieces of any size, cut anywhere (a block's flush does not
// wait for a line's end): the heading lines are still quoted whole, the columns' headings (file
// names in a joined table) a field each with their points kept, and every TAB of the rows turned.
TEST(TableFormats, CsvTextCutAnywhereGivesTheSameTable) {
    const std::string text =
        "a,b Calib\r\nunits [1.0s]\r\ncm\tp.spe:int1\ta,b;c.spe:int1\r\n1.500\t-2.000\t\r\n"
        "3.000\t4.250\t5.000\r\n";
    const struct {
        TableFormat format;
        const char* expected;
    } cases[] = {
        {TableFormat::Csv,
         "\"a,b Calib\"\r\nunits [1.0s]\r\ncm,p.spe:int1,\"a,b;c.spe:int1\"\r\n1.500,-2.000,\r\n"
         "3.000,4.250,5.000\r\n"},
        {TableFormat::CsvGerman,
         "a,b Calib\r\nunits [1.0s]\r\ncm;p.spe:int1;\"a,b;c.spe:int1\"\r\n1,500;-2,000;\r\n"
         "3,000;4,250;5,000\r\n"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece = 1; piece <= text.size(); ++piece) {
            StringSink out;
            DelimitedSink csv(out, c.format);
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::string part = text.substr(at, piece);
                csv.write(part.data(), part.size());
            }
            csv.finish();
            EXPECT_EQ(out.text, c.expected) << tableFormatWord(c.format) << ", pieces of " << piece;
        }
    }
}

// A file larger than the sample budget is read in bands (CSV) or a run at a time (JCAMP-DX):
// every format gives the same bytes as from the samples held whole, also for a run the file
// holds only in part.
TEST(TableFormats, LargeFilesGiveTheSameTables) {
    SpeFixture many;
    many.calibration({500.0, 0.1}).xdim(40).frames(7).datatype(3).laser(532.0);
    std::vector<std::uint16_t> samples;
    for (std::uint16_t k = 0; k < 40 * 7; ++k) {
        samples.push_back(static_cast<std::uint16_t>(k * 37 % 2000));
    }
    many.samplesU16(samples);
    SpeFixture cut = many;
    cut.truncate(cut.bytes().size() - 30);  // the last run held in part
    for (const TableFormat format :
         {TableFormat::Text, TableFormat::Csv, TableFormat::CsvGerman, TableFormat::Jcamp}) {
        for (const SpeFixture* fixture : {&many, &cut}) {
            const std::vector<std::string> whole = tablesOf(*fixture, format, XUnit::Wavenumber);
            for (const std::size_t budget : {std::size_t{100}, std::size_t{500}}) {
                EXPECT_EQ(tablesOf(*fixture, format, XUnit::Wavenumber, budget), whole)
                    << tableFormatWord(format) << ", budget " << budget;
            }
        }
    }
}

// A run held in part gives the pairs it holds, and says so in ##NPOINTS.
TEST(TableFormats, JcampBlockOfAPartlyHeldRun) {
    SpeFixture f = kineticFixture();
    f.truncate(f.bytes().size() - 2);  // the last sample of run 2 missing
    const std::string jcamp = tableOf(f, TableFormat::Jcamp, XUnit::Wavelength);
    EXPECT_NE(jcamp.find("##BLOCK_ID=2\r\n"), std::string::npos);
    const std::string block2 = jcamp.substr(jcamp.find("##BLOCK_ID=2\r\n"));
    EXPECT_NE(block2.find("##NPOINTS=2\r\n##XYPOINTS=(XY..XY)\r\n500.100, 0.007\r\n"
                          "500.200, 0.000\r\n##END=\r\n"),
              std::string::npos)
        << block2;
}

}  // namespace
