#include "BenchCases.h"

#include <random>
#include <stdexcept>

#include "SpeFixture.h"

namespace quenlix::bench {

namespace fs = std::filesystem;
using quenlix::testing::SpeFixture;

namespace {

constexpr std::uint16_t kPixels = 1340;
constexpr std::uint32_t kSeed = 20261216;

// A realistic visible-range calibration (540 nm + 0.05 nm per pixel) and a 532 nm laser, so the
// Raman-shift x column runs through the long-double path of the formatter. ydim 1, one row per
// frame, as a spectrometer's file states it: our reader takes 0 for 1 as well, but xyconv, which
// bench/compare runs, refuses ydim 0 as a 2-D image.
SpeFixture calibrated(std::int16_t datatype, std::uint32_t frames) {
    SpeFixture file;
    file.calibration({540.0, 0.05, -1e-6})
        .laser(532.0)
        .xdim(kPixels)
        .ydim(1)
        .frames(frames)
        .datatype(datatype);
    return file;
}

std::vector<std::uint16_t> ccdCounts(std::size_t count) {
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> counts(500, 60000);
    std::vector<std::uint16_t> samples(count);
    for (auto& sample : samples) {
        sample = static_cast<std::uint16_t>(counts(random));
    }
    return samples;
}

// CCD counts spread over the whole 16-bit range: the first frame exceeds 1100, so every cell is
// in thousands of counts.
SpeFixture uint16File(std::uint32_t frames) {
    return calibrated(3, frames).samplesU16(ccdCounts(std::size_t{kPixels} * frames));
}

// An image series: frames of 100 rows, each row a column of the table.
constexpr std::uint16_t kImageRows = 100;
constexpr std::uint32_t kImageFrames = 20;

SpeFixture imageFile() {
    SpeFixture file = calibrated(3, kImageFrames);
    file.ydim(kImageRows);
    return file.samplesU16(ccdCounts(std::size_t{kPixels} * kImageRows * kImageFrames));
}

// A kinetic series of a single pixel: one run per frame, far more runs than pixels.
constexpr std::uint32_t kShortRuns = 8'000'000;

SpeFixture shortRunsFile() {
    SpeFixture file = calibrated(3, kShortRuns);
    file.xdim(1);
    return file.samplesU16(ccdCounts(kShortRuns));
}

// Processed intensities with fractional parts, in thousands of counts as well.
SpeFixture float32File(std::uint32_t frames) {
    std::mt19937 random(kSeed + 1);
    std::uniform_real_distribution<float> intensity(0.0f, 5000.0f);
    std::vector<float> samples(std::size_t{kPixels} * frames);
    for (auto& sample : samples) {
        sample = intensity(random);
    }
    return calibrated(0, frames).samplesF32(samples);
}

// Background-corrected single spectra below the 1100-count threshold, some of them negative.
SpeFixture int32File(std::mt19937& random) {
    std::uniform_int_distribution<std::int32_t> counts(-100, 1000);
    std::vector<std::int32_t> samples(kPixels);
    for (auto& sample : samples) {
        sample = counts(random);
    }
    return calibrated(1, 1).samplesI32(samples);
}

// Case (c)'s files in batch order, named 0.spe to 999.spe, each handed to `visit(name, file)`.
template <typename Visit>
void forEachSmallFile(Visit visit) {
    std::mt19937 random(kSeed + 2);
    for (int i = 0; i < 1000; ++i) {
        visit(std::to_string(i) + ".spe", int32File(random));
    }
}

// The temporary folder of this run, removed when the program ends.
class CaseFolder {
  public:
    CaseFolder() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("quenlix-bench-" + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~CaseFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& caseRoot() {
    static const CaseFolder folder;
    return folder.path();
}

ConversionCase makeCase(const std::string& name) {
    ConversionCase c;
    c.name = name;
    c.outputFolder = caseRoot() / (name + "-out");
    fs::create_directories(caseRoot() / name);
    fs::create_directories(c.outputFolder);
    return c;
}

std::string writeEntry(ConversionCase& c, const std::string& fileName, const SpeFixture& file,
                       std::size_t cells) {
    const fs::path path = caseRoot() / c.name / fileName;
    file.writeTo(path);
    c.cells += cells;
    return path.string();
}

}  // namespace

const ConversionCase& caseA() {
    static const ConversionCase c = [] {
        ConversionCase made = makeCase("a_uint16_1340x10000");
        made.entries.push_back(writeEntry(made, "a.spe", uint16File(10000), kPixels * 10000));
        return made;
    }();
    return c;
}

const ConversionCase& caseB() {
    static const ConversionCase c = [] {
        ConversionCase made = makeCase("b_float32_1340x2000");
        made.entries.push_back(writeEntry(made, "b.spe", float32File(2000), kPixels * 2000));
        return made;
    }();
    return c;
}

const ConversionCase& caseC() {
    static const ConversionCase c = [] {
        ConversionCase made = makeCase("c_int32_1000_files");
        forEachSmallFile([&made](const std::string& fileName, const SpeFixture& file) {
            made.entries.push_back(writeEntry(made, fileName, file, kPixels));
        });
        return made;
    }();
    return c;
}

const ConversionCase& caseD() {
    static const ConversionCase c = [] {
        ConversionCase made = makeCase("d_uint16_1340x100x20");
        made.entries.push_back(writeEntry(made, "d.spe", imageFile(),
                                          std::size_t{kPixels} * kImageRows * kImageFrames));
        return made;
    }();
    return c;
}

const ConversionCase& caseE() {
    static const ConversionCase c = [] {
        ConversionCase made = makeCase("e_uint16_1x8000000");
        made.entries.push_back(writeEntry(made, "e.spe", shortRunsFile(), kShortRuns));
        return made;
    }();
    return c;
}

void writeCaseFiles(const fs::path& folder) {
    fs::create_directories(folder / "c");
    uint16File(10000).writeTo(folder / "a.spe");
    float32File(2000).writeTo(folder / "b.spe");
    forEachSmallFile([&folder](const std::string& fileName, const SpeFixture& file) {
        file.writeTo(folder / "c" / fileName);
    });
    imageFile().writeTo(folder / "d.spe");
    shortRunsFile().writeTo(folder / "e.spe");
}

}  // namespace quenlix::bench
