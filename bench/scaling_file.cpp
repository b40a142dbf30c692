// quenlix_scaling_file PATH PIXELS FRAMES: writes the SPE file of one case of bench/scaling, a
// series of FRAMES single-row frames of PIXELS uint16 samples, without holding it in memory.
//
// The header is the tests' fixture writer's (SpeFixture); the samples follow it in blocks, drawn
// once from a seeded generator and repeated, so a case is the same file, and its table the same
// bytes, on every run and machine. The block's length is prime, so frames of any width do not
// repeat each other.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "SpeFixture.h"

namespace {

using quenlix::testing::SpeFixture;

constexpr std::uint32_t kSeed = 20261217;
constexpr std::size_t kBlockSamples = 1'048'573;  // a prime: 2 MiB less 6 bytes

template <typename Number>
std::optional<Number> parsePositive(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

// The calibration of a 1340-pixel visible-range spectrometer (540 nm + 0.05 nm per pixel, as the
// benchmark's other cases), stretched over the frame's width so that every x stays in the visible
// range and the Raman shift against the 532 nm laser never divides by a zero wavelength.
SpeFixture header(std::uint16_t pixels, std::uint32_t frames) {
    const double scale = 1340.0 / pixels;
    SpeFixture file;
    file.calibration({540.0, 0.05 * scale, -1e-6 * scale * scale})
        .laser(532.0)
        .xDimDet(pixels)
        .xdim(pixels)
        .ydim(1)
        .frames(frames)
        .datatype(3);
    return file;
}

// CCD counts over most of the 16-bit range: the first frame exceeds 1100 counts, so the table is
// in thousands of counts, as a real camera's would be.
std::vector<std::uint16_t> sampleBlock() {
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> counts(500, 60000);
    std::vector<std::uint16_t> block(kBlockSamples);
    for (auto& sample : block) {
        sample = static_cast<std::uint16_t>(counts(random));
    }
    return block;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool writeSamples(std::FILE* out, std::uint64_t count) {
    const std::vector<std::uint16_t> block = sampleBlock();
    while (count > 0) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        if (std::fwrite(block.data(), sizeof block[0], chunk, out) != chunk) {
            return false;
        }
        count -= chunk;
    }
    return true;
}

bool writeFile(const char* path, std::uint16_t pixels, std::uint32_t frames) {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path, "wb"));
    if (!out) {
        return false;
    }
    const SpeFixture file = header(pixels, frames);
    const std::vector<std::uint8_t>& head = file.bytes();
    if (std::fwrite(head.data(), 1, head.size(), out.get()) != head.size() ||
        !writeSamples(out.get(), std::uint64_t{pixels} * frames)) {
        return false;
    }
    return std::fclose(out.release()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quenlix_scaling_file PATH PIXELS FRAMES\n");
        return 2;
    }
    const auto pixels = parsePositive<std::uint16_t>(argv[2]);
    const auto frames = parsePositive<std::uint32_t>(argv[3]);
    if (!pixels || !frames) {
        std::fprintf(stderr, "quenlix_scaling_file: PIXELS 1-65535, FRAMES 1-4294967295\n");
        return 2;
    }
    if (!writeFile(argv[1], *pixels, *frames)) {
        const int error = errno;
        std::remove(argv[1]);  // a short file would be a different case
        std::fprintf(stderr, "quenlix_scaling_file: cannot write %s: %s\n", argv[1],
                     std::strerror(error));
        return 1;
    }
    return 0;
}
