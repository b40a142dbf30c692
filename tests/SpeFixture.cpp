#include "SpeFixture.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quenlix::testing {

namespace fs = std::filesystem;

SpeFixture::SpeFixture() : bytes_(4100, 0) {
    identifier(0x01234567);
    datatype(3);
    xDimDet(1340);
    groupx(1);
    startx(1);
    exposure(1.0f);
}

SpeFixture& SpeFixture::calibration(std::vector<double> coefficients) {
    order(static_cast<std::uint8_t>(coefficients.size() - 1));
    for (std::size_t k = 0; k < coefficients.size() && k < 6; ++k) {
        put(3263 + 8 * k, coefficients[k]);
    }
    return *this;
}

SpeFixture& SpeFixture::truncate(std::size_t size) {
    bytes_.resize(std::min(size, bytes_.size()));
    return *this;
}

void SpeFixture::writeTo(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path.string());
    }
}

SpeFixture probeFixture() {
    SpeFixture f;
    f.calibration({500.0, 0.1}).xdim(2).frames(1).datatype(3).samplesU16({812, 790});
    return f;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TempFolder::TempFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() /
            ("quenlix-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Make read-only leftovers of a test removable.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quenlix::testing
