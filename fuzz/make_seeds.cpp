// Writes the seed corpus of the fuzz targets: small valid inputs, one file each.
// Usage: fuzz_make_seeds DIR   (creates DIR/spe, DIR/names, DIR/settings, DIR/settings-integer)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "SpeFixture.h"

using quenlix::testing::floatFramesWithMetadataFooter;
using quenlix::testing::newerHeader;
using quenlix::testing::probeFixture;
using quenlix::testing::SpeFixture;
using quenlix::testing::stitchedErrorListFooter;
using quenlix::testing::twoRegionFile;
using quenlix::testing::twoRegionFooter;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are in the seeds, since a text-mode stream may turn LF into
// CR LF. The string's own length decides what is written, so zero bytes inside it reach the file
// too.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A seed's position in the returned list becomes its file number in main, so a seed added in the
// middle renames the ones after it. Cutting the fixture to 4100 bytes leaves the header alone, and
// the samples added next then start where the conversion target looks for them.
std::vector<SpeFixture> speSeeds() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<SpeFixture> seeds;
    seeds.push_back(probeFixture());  // the worked example
    {
        SpeFixture f = probeFixture().truncate(4100);
        f.datatype(0).xdim(4).frames(2).laser(532.0);
        // The first row of four holds no finite value above 1100, so the conversion target expects
        // plain counts even though 1100.5 follows in the second. The -0.0 must keep its minus sign
        // in the table.
        f.samplesF32({1.25f, -0.0f, nan, inf, 1100.5f, 0.1235f, -3.5f, 1e38f});
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture().truncate(4100);
        f.datatype(1).xdim(3).frames(2).laser(785.0);
        // The lowest 32-bit value is written as a subtraction because the literal 2147483648 does
        // not fit an int. Here 2147483647 lies in the first row, so cells are divided by 1000: -1
        // becomes -0.001 and the lowest value -2147483.648.
        f.samplesI32({-1, 2147483647, -2147483647 - 1, 1101, 0, 7});
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture().truncate(4100);
        // Three frames of three pixels need nine samples and only seven are given. At one row per
        // frame the third column is still kept for its single sample, with two empty cells below
        // it.
        f.datatype(2).xdim(3).frames(3).samplesI16({-1, 32767, -32768, 1, 2, 3, 4});
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture().truncate(4100);
        f.calibration({400, 0.2, -1e-5, 3e-9, 1e-13, -2e-17}).xDimDet(64).xdim(8).frames(1);
        f.groupx(2).startx(11).laser(632.8).samplesU16({1, 2, 3, 4, 5, 6, 7, 8});
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture();  // no fit: xDimDet below the order
        f.xDimDet(1).laser(0.0);
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture();
        // Without pixels the table is just its three header lines, the last still naming int1 to
        // int3 for the frames.
        f.xdim(0).frames(3);
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture().truncate(4100);
        // Seven two-byte samples and one stray byte make 15 bytes. Of the five frames announced
        // three keep a column, and the stray byte is half a sample, so its cell stays empty.
        f.xdim(3).frames(5).samplesU16({1, 2, 3, 4, 5, 6, 7}).rawBytes({9});
        seeds.push_back(f);
    }
    // The identifier at offset 2996 ends exactly at byte 3000 and is still whole, so it is the
    // length below 4100 that makes this the wrong format.
    seeds.push_back(probeFixture().truncate(3000));
    {
        SpeFixture f = probeFixture().truncate(4100);  // frames of three rows, cut in frame 2
        // Nine samples fill four rows of two and half of a fifth, so five of the six announced
        // columns are kept. The 1200 is in the second row and leaves the scale at counts, which
        // the first row alone decides.
        f.xdim(2).ydim(3).frames(2).samplesU16({1, 2, 3, 1200, 5, 6, 7, 8, 9});
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture().truncate(4100);  // a frame count above 16 bits
        // The low 16 bits of 65538 are 2, while three samples are present. Three columns therefore
        // appear only if the whole count is used.
        f.xdim(1).frames(65538).samplesU16(std::vector<std::uint16_t>(3, 5));
        seeds.push_back(f);
    }
    {
        SpeFixture f = probeFixture();  // extremes of the double range in the calibration
        f.calibration({1e-320, 1e300, -1e-300}).laser(4.9e-324).xDimDet(3);
        seeds.push_back(f);
    }
    // Version-3 files: the geometry, wavelengths, laser line and exposure in an XML footer.
    {
        SpeFixture f = newerHeader();
        f.samplesU16({10, 20}).footer(quenlix::testing::FooterXml{}.text());
        seeds.push_back(f);
    }
    {
        SpeFixture f = newerHeader();
        f.samplesF32({1, 2, 3, 0, 4, 5, 6}).footer(floatFramesWithMetadataFooter().text());
        seeds.push_back(f);
    }
    {
        SpeFixture f = newerHeader();
        f.samplesI32({7, 4000000}).footer(stitchedErrorListFooter().text());
        seeds.push_back(f);
    }
    {
        // Two regions of different widths and heights, the further one with the fewest
        // attributes.
        quenlix::testing::FooterXml xml = twoRegionFooter();
        xml.moreRegions =
            "<DataBlock type=\"Region\" calibrations=\"2,4\" width=\"2\" height=\"2\"/>";
        xml.moreMappings = "<SensorMapping id=\"4\" x=\"1\" xBinning=\"2\"/>";
        seeds.push_back(twoRegionFile(xml));
    }
    // Wavelengths beyond the double range (the rows WavelengthsOutOfRange of test_bad_input.cpp).
    seeds.push_back(probeFixture().calibration({-1e308, 1e308}).xDimDet(2).startx(3).laser(532));
    seeds.push_back(probeFixture().calibration({0, 1e308}));
    {
        quenlix::testing::FooterXml xml;  // an infinite wavelength in a footer's list
        xml.wavelengthList = "<Wavelength>inf,500.2</Wavelength>";
        SpeFixture f = newerHeader();
        f.samplesU16({10, 20}).footer(xml.text());
        seeds.push_back(f);
    }
    {
        // Elements nested deep in a footer's history: the tree grows faster than the text.
        std::string text = quenlix::testing::FooterXml{}.text();
        std::string nested;
        for (int depth = 0; depth < 500; ++depth) {
            nested += "<a>";
        }
        for (int depth = 0; depth < 500; ++depth) {
            nested += "</a>";
        }
        // Searching from the end finds the closing tag of the root, so the nested elements become
        // its last child and the XML stays well formed.
        text.insert(text.rfind("</SpeFormat>"), "<DataHistories>" + nested + "</DataHistories>");
        SpeFixture f = newerHeader();
        f.samplesU16({10, 20}).footer(text);
        seeds.push_back(f);
    }
    return seeds;
}

// Entries with a zero byte inside pass their length, because construction from the bare literal
// would stop at that zero. In "/run.2/scan\0/out" the 16 is 11 characters, the zero and 4 more.
const std::vector<std::string> kNameSeeds = {
    std::string("D:\\data\\a.SPE"),
    std::string("/data/a.SPE"),
    std::string("D:\\data\\a.b.spe\0C:\\", 18),
    std::string("/run.2/scan\0/out", 16),
    std::string("D:\\run.2\\scan"),
    std::string("dir\\a.spe\0/", 11),
    std::string("probe1.SPE"),
    std::string("/data/.hidden\0E:\\out\\", 21),
};

// Settings files as the store, a user or an older version may have left them.
const std::vector<std::string> kSettingsSeeds = {
    "[General]\nlastdir=/home/lab/spectra\nx-einheit=2\n",
    "[General]\nx-einheit=1\n",
    "[General]\nlastdir=\nx-einheit=\n",
    "[General]\nx-einheit=$ff\nlastdir=\"C:\\\\Daten\\\\Raman\"\n",
    "[General]\nx-einheit=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n",
    "[General]\nlastdir=a, b\nx-einheit= -0x10 \n",
    "[Other]\nx-einheit=7\n",
    "; comment\r\n[General]\r\nlastdir=\"/a;b\" ; c\r\nx-einheit=\\\r\n1\r\n",
    "\xEF\xBB\xBFlastdir=/top\n[Alt]\nlist=@Variant(\\0\\0\\0\\t(\\0\\0\\0\\x1)\n",
    "\xEF\xBB\xBF k=v\r\nm=\"1\"\r\n",
    "\xEF\xBB\xBF\xEF\xBB\xBF\tk=1\n[Alt]\nlastdir=x\n",
    "",
};

// Texts for the text-to-integer rule, as UTF-16 code units.
const std::vector<std::u16string> kIntegerSeeds = {
    u"7", u" -1", u"\t+2x", u"$ff", u"0X1f", u"2147483648", u"-2147483648", u"\u00e42",
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // The directories must exist before the loops below, as an output stream does not create them.
    // Existing ones are kept, and files from an earlier run with higher numbers stay in place.
    fs::create_directories(root / "spe");
    fs::create_directories(root / "names");
    fs::create_directories(root / "settings");
    fs::create_directories(root / "settings-integer");
    const auto spe = speSeeds();
    for (std::size_t i = 0; i < spe.size(); ++i) {
        spe[i].writeTo(root / "spe" / ("seed" + std::to_string(i) + ".spe"));
    }
    for (std::size_t i = 0; i < kNameSeeds.size(); ++i) {
        writeText(root / "names" / ("seed" + std::to_string(i)), kNameSeeds[i]);
    }
    for (std::size_t i = 0; i < kSettingsSeeds.size(); ++i) {
        writeText(root / "settings" / ("seed" + std::to_string(i) + ".conf"), kSettingsSeeds[i]);
    }
    for (std::size_t i = 0; i < kIntegerSeeds.size(); ++i) {
        const std::u16string& text = kIntegerSeeds[i];
        // The code units are written as raw bytes in the machine's own byte order, two per unit,
        // so " -1" gives six bytes. The explicit length is needed because ASCII characters have a
        // zero byte in each unit.
        writeText(root / "settings-integer" / ("seed" + std::to_string(i)),
                  std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    }
    return 0;
}
