// Writes a set of SPE files that covers what a table can hold: every sample type, one and several
// frames, counts and kcounts, calibration orders 0 to 5, binning and a first pixel other than 1,
// files of the newer acquisition software with an XML footer, and values at the edges of the
// number format. The names use every letter case of the extension. The Windows build's tables of
// these files are compared with the Linux build's (scripts/test-windows.sh).
// Usage: quenlix_make_fixtures DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "SpeFixture.h"

using quenlix::testing::floatFramesWithMetadataFooter;
using quenlix::testing::FooterXml;
using quenlix::testing::newerHeader;
using quenlix::testing::probeFixture;
using quenlix::testing::SpeFixture;
using quenlix::testing::stitchedErrorListFooter;
namespace fs = std::filesystem;

namespace {

struct NamedFixture {
    std::string name;
    SpeFixture fixture;
};

const char* const kExtensions[] = {".spe", ".SPE", ".Spe", ".sPe"};

// A calibration of order `order` near 500 nm that rises across the detector.
std::vector<double> calibrationOfOrder(int order, std::mt19937_64& random) {
    std::vector<double> coefficients{
        400.0 + static_cast<double>(random() % 300), 0.05, -2e-6, 3e-10, -4e-14, 5e-18};
    coefficients.resize(static_cast<std::size_t>(order) + 1);
    coefficients[0] += static_cast<double>(random() % 1000) / 997.0;
    return coefficients;
}

// Samples of the given type; `peak` above 1100 switches the table to kcounts.
void appendSamples(SpeFixture& f, int datatype, std::size_t count, double peak,
                   std::mt19937_64& random) {
    std::vector<float> floats;
    std::vector<std::int32_t> ints;
    std::vector<std::int16_t> shorts;
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < count; ++i) {
        const double fraction = static_cast<double>(random() % 1000000) / 1000000.0;
        const double value = peak * fraction;
        floats.push_back(static_cast<float>(value - peak / 10));
        ints.push_back(static_cast<std::int32_t>(value) - 50);
        shorts.push_back(static_cast<std::int16_t>(static_cast<int>(value) % 32000 - 100));
        words.push_back(static_cast<std::uint16_t>(static_cast<int>(value) % 65000));
    }
    switch (datatype) {
        case 0:
            f.samplesF32(floats);
            break;
        case 1:
            f.samplesI32(ints);
            break;
        case 2:
            f.samplesI16(shorts);
            break;
        default:
            f.samplesU16(words);
    }
}

std::vector<NamedFixture> headerFiles() {
    std::mt19937_64 random(20261216);
    std::vector<NamedFixture> files;
    int index = 0;
    for (int datatype = 0; datatype <= 3; ++datatype) {
        for (int frames : {1, 3}) {
            for (double peak : {900.0, 60000.0}) {
                const int order = index % 6;
                const auto pixels = static_cast<std::uint16_t>(16 + random() % 200);
                SpeFixture f;
                f.datatype(static_cast<std::int16_t>(datatype)).frames(frames).xdim(pixels);
                f.xDimDet(static_cast<std::uint16_t>(pixels * 2 + 7));
                f.calibration(calibrationOfOrder(order, random));
                f.groupx(static_cast<std::uint16_t>(1 + index % 3));
                f.startx(static_cast<std::uint16_t>(1 + (index % 4) * 5));
                f.laser(index % 2 == 0 ? 532.0 : 785.03);
                f.exposure(0.05f * static_cast<float>(index + 1));
                appendSamples(f, datatype, static_cast<std::size_t>(pixels) * frames, peak, random);
                files.push_back({"probe" + std::to_string(index) + kExtensions[index % 4], f});
                ++index;
            }
        }
    }
    return files;
}

std::vector<NamedFixture> edgeFiles() {
    std::vector<NamedFixture> files;
    files.push_back({"worked.SPE", probeFixture().laser(532.0)});
    {
        // Values at the edges of the number format: halves at the third decimal, negative zero,
        // non-finite and very large samples.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        SpeFixture f = probeFixture().truncate(4100);
        f.datatype(0).xdim(6).frames(2).laser(532.0).calibration({480.5505, 0.1235});
        f.samplesF32({0.1235f, -0.0f, nan, inf, 1e38f, -0.0005f, 9.9996f, 1100.0f, 1100.5f, -3.5f,
                      3.4e38f, 1e-30f});
        files.push_back({"edges.Spe", f});
    }
    {
        // A sample block that ends inside the second frame.
        SpeFixture f = probeFixture().truncate(4100);
        f.xdim(4).frames(3).samplesU16({1, 2, 3, 4, 5}).rawBytes({9});
        files.push_back({"short.spe", f});
    }
    {
        // No fit: the detector is narrower than the calibration order.
        SpeFixture f = probeFixture().calibration({500, 0.1, 1e-5});
        f.xDimDet(2).laser(532.0);
        files.push_back({"nofit.SPE", f});
    }
    {
        SpeFixture f = newerHeader();
        f.samplesF32({1.5f, 2.25f, 3.125f, 0.0f, 4.0f, 5.5f, 6.75f});
        f.footer(floatFramesWithMetadataFooter().text());
        files.push_back({"newer1.SPE", f});
    }
    {
        FooterXml xml = stitchedErrorListFooter();
        xml.laserLine = "632.8";
        SpeFixture f = newerHeader();
        f.samplesI32({7, 4000000}).footer(xml.text());
        files.push_back({"newer2.spe", f});
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    std::size_t count = 0;
    for (const auto& set : {headerFiles(), edgeFiles()}) {
        for (const NamedFixture& file : set) {
            file.fixture.writeTo(folder / file.name);
            ++count;
        }
    }
    std::printf("%zu SPE files in %s\n", count, folder.string().c_str());
    return 0;
}
