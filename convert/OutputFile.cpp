#include "OutputFile.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace quenlix {

namespace fs = std::filesystem;

namespace {

enum class Target { Missing, Replaceable, Refused };

// The target may be replaced unless it is a folder or a file its owner marked read-only.
// (The permission bits are checked rather than access rights, so the answer is the same for an
// administrator.) One look-up: a batch of small files makes a thousand of them.
Target targetState(const std::string& targetPath) {
    std::error_code error;
    const fs::file_status status = fs::status(platform::pathFromText(targetPath), error);
    if (error || status.type() == fs::file_type::not_found) {
        return !error || error == std::errc::no_such_file_or_directory ? Target::Missing
                                                                       : Target::Refused;
    }
    if (status.type() != fs::file_type::regular) {
        return Target::Refused;
    }
    return (status.permissions() & fs::perms::owner_write) != fs::perms::none ? Target::Replaceable
                                                                              : Target::Refused;
}

bool targetReplaceable(const std::string& targetPath) {
    return targetState(targetPath) != Target::Refused;
}

std::string randomSuffix() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        suffix += kAlphabet[generator() % (sizeof kAlphabet - 1)];
    }
    return suffix;
}

}  // namespace

// Tries `nameIt` with hidden names in the target's own folder (so that the final rename never
// crosses file systems) until one is free; the name taken, or nothing.
template <typename NameIt>
std::optional<std::string> underHiddenName(const std::string& targetPath, NameIt nameIt) {
    const fs::path target(targetPath);
    // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for "." + std::string.
    std::string hiddenPrefix = ".";
    hiddenPrefix += target.filename().string();
    hiddenPrefix += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path =
            (target.parent_path() / (hiddenPrefix + randomSuffix() + ".part")).string();
        if (nameIt(path)) {
            return path;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A table for a missing target is written into a file without a name where the system offers
// one, named at the end: a temporary name and a rename cost a batch of 1000 small tables into a
// new folder 30-35 ms, the unnamed file and its naming 26-30 ms (a C program doing only that, 4
// rounds), and a crash leaves no temporary file behind.
std::unique_ptr<OutputFile> OutputFile::create(const std::string& targetPath) {
    const Target state = targetState(targetPath);
    if (state == Target::Refused) {
        return nullptr;
    }
    std::FILE* file = nullptr;
    std::string temporaryPath;
    if (state == Target::Missing) {
        file = platform::createUnnamedFile(
            platform::textFromPath(platform::pathFromText(targetPath).parent_path()));
    }
    if (file == nullptr) {
        const std::optional<std::string> named =
            underHiddenName(targetPath, [&file](const std::string& path) {
                file = platform::createNewFile(path);
                return file != nullptr;
            });
        if (!named) {
            return nullptr;
        }
        temporaryPath = *named;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);  // the table writer hands over large blocks
    return std::unique_ptr<OutputFile>(
        new OutputFile(file, std::move(temporaryPath), targetPath, state == Target::Replaceable));
}

OutputFile::OutputFile(std::FILE* file, std::string temporaryPath, std::string targetPath,
                       bool replacing)
    : replacing_(replacing),
      file_(file),
      temporaryPath_(std::move(temporaryPath)),
      targetPath_(std::move(targetPath)) {}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::write(const char* data, std::size_t size) {
    if (ok_ && file_ != nullptr && std::fwrite(data, 1, size, file_) != size) {
        ok_ = false;
    }
    // Replacing a file makes the system write the new one's data out at the rename (ext4 does,
    // against losing both after a crash): started while writing, that work overlaps the making
    // of the rest. A new table's data is left to the system, which writes it out later; done
    // here, it cost the conversion of a 1340 x 10000 uint16 file into a new folder 13% more time.
    unflushed_ += size;
    if (ok_ && replacing_ && unflushed_ >= kWriteBackEvery) {
        platform::startWriteBack(file_);
        unflushed_ = 0;
    }
}

bool OutputFile::commit() {
    if (file_ == nullptr) {
        return false;
    }
    if (temporaryPath_.empty() && !nameUnnamed()) {
        ok_ = false;
        discard();
        return false;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (ok_ && closed && moveIntoPlace()) {
        temporaryPath_.clear();
        return true;
    }
    if (placed_) {
        // Named in place, and then the close failed: the name was free, and is freed again.
        std::error_code ignored;
        fs::remove(platform::pathFromText(targetPath_), ignored);
        placed_ = false;
    }
    ok_ = false;
    discard();
    return false;
}

// Names an unnamed table while it is still open: the target's name where that is still free,
// which puts the table in place, or else a temporary name, from which it replaces the file that
// has appeared where it may. False when it could not be named; it is gone once closed.
bool OutputFile::nameUnnamed() {
    if (!ok_) {
        return false;
    }
    if (platform::nameFile(file_, targetPath_)) {
        placed_ = true;
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    const std::optional<std::string> named = underHiddenName(
        targetPath_, [this](const std::string& path) { return platform::nameFile(file_, path); });
    if (!named) {
        return false;
    }
    temporaryPath_ = *named;
    return true;
}

// A target that was missing when the table began takes the table by a move that fails if a file
// of that name has appeared since; only then is the target looked at again. (One look-up less per
// table of a batch into a new folder.)
bool OutputFile::moveIntoPlace() {
    if (placed_) {
        return true;
    }
    if (!replacing_ && platform::moveToFreeName(temporaryPath_, targetPath_)) {
        return true;
    }
    return targetReplaceable(targetPath_) && platform::replaceFile(temporaryPath_, targetPath_);
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        std::error_code ignored;
        fs::remove(platform::pathFromText(temporaryPath_), ignored);
        temporaryPath_.clear();
    }
}

}  // namespace quenlix
