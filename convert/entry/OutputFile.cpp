#include "entry/OutputFile.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/TemporaryNames.h"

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

// FNV-1a, 64 bits: the same digits for the same name on every run and platform.
std::uint64_t nameHash(const std::string& name) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

std::string hexDigits(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (std::size_t i = 16; i-- > 0; value >>= 4) {
        text[i] = kDigits[value & 0xf];
    }
    return text;
}

std::uint64_t randomNumber() {
    static std::mt19937_64 generator{std::random_device{}()};
    return generator();
}

// A hidden name of 22 bytes, whatever the length of the target's name (which may have up to the
// 255 bytes a folder entry takes): "." + 16 hex digits + ".part".
std::string hiddenName(std::uint64_t digits) {
    // Built by appending: GCC 12 at -O3 reports a false -Wrestrict for "." + std::string.
    std::string name = ".";
    name += hexDigits(digits);
    name += ".part";
    return name;
}

// The temporary name of a target's table: beside the target, so the final rename never crosses
// file systems, and made from a hash of the target's name, so that the next conversion of the
// same table finds what a killed one left behind.
std::string temporaryPathOf(const std::string& targetPath) {
    const fs::path target = platform::pathFromText(targetPath);
    return platform::textFromPath(target.parent_path() /
                                  hiddenName(nameHash(platform::textFromPath(target.filename()))));
}

}  // namespace

// Tries `nameIt` with the target's temporary name and, where something else holds that name
// (another user's file, or a conversion of the same table running meanwhile), with random hidden
// names of the same length, until one is free; the name taken, remembered for the signal
// handlers, or nothing.
template <typename NameIt>
std::optional<std::string> underHiddenName(const std::string& targetPath, NameIt nameIt) {
    std::string path = temporaryPathOf(targetPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (nameIt(path)) {
            platform::rememberTemporaryName(path);
            return path;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
        path = platform::textFromPath(platform::pathFromText(targetPath).parent_path() /
                                      hiddenName(randomNumber()));
    }
    return std::nullopt;
}

// A table is written into a file without a name where the system offers one, and named only
// at the end: that costs a batch of small tables less than a temporary name and a rename
// (bench/README.md: unnamed tables), and a crash while it is written leaves nothing behind. A
// table that replaces a file takes its temporary name just before the rename over the target;
// what a killed conversion left under that name is removed here first.
std::unique_ptr<OutputFile> OutputFile::create(const std::string& targetPath) {
    const Target state = targetState(targetPath);
    if (state == Target::Refused) {
        return nullptr;
    }
    platform::removeLeftTemporary(temporaryPathOf(targetPath));
    platform::WrittenFile file = platform::WrittenFile::createUnnamed(
        platform::textFromPath(platform::pathFromText(targetPath).parent_path()));
    std::string temporaryPath;
    if (!file.isOpen()) {
        const std::optional<std::string> named =
            underHiddenName(targetPath, [&file](const std::string& path) {
                file = platform::WrittenFile::createNew(path);
                return file.isOpen();
            });
        if (!named) {
            return nullptr;
        }
        temporaryPath = *named;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(file), std::move(temporaryPath),
                                                      targetPath, state == Target::Replaceable));
}

OutputFile::OutputFile(platform::WrittenFile file, std::string temporaryPath,
                       std::string targetPath, bool replacing)
    : replacing_(replacing),
      file_(std::move(file)),
      temporaryPath_(std::move(temporaryPath)),
      targetPath_(std::move(targetPath)) {}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::write(const char* data, std::size_t size) {
    // A parked table takes nothing more: what was written to it would be missing from it.
    if (ok_ && !file_.write(data, size)) {
        ok_ = false;
    }
    // Replacing a file makes the system write the new one's data out at the rename (ext4 does,
    // against losing both after a crash): started while writing, that work overlaps the making
    // of the rest. A new table's data is left to the system, which writes it out later: done
    // here, it costs the conversion time (bench/README.md: write-back).
    unflushed_ += size;
    if (ok_ && replacing_ && unflushed_ >= kWriteBackEvery) {
        file_.startWriteBack();
        unflushed_ = 0;
    }
    // A table of gigabytes left to the system fills its cache with pages to be written, and
    // the system then spends ever more time per byte finding room for more; written out behind
    // in chunks and let go, its time per byte stays flat. A table of a few hundred MiB is
    // written faster left to the system, hence kWriteBehindFrom (bench/README.md: write-behind).
    written_ += size;
    if (ok_ && written_ >= kWriteBehindFrom && written_ - behindStarted_ >= kWriteBehindChunk) {
        file_.writeBehind(behindLetGo_, behindStarted_, written_);
        behindLetGo_ = behindStarted_;
        behindStarted_ = written_;
    }
}

void OutputFile::park() {
    if (!file_.isOpen()) {
        return;
    }
    if (ok_ && temporaryPath_.empty() && !nameHidden()) {
        ok_ = false;
    }
    if (!file_.close()) {
        ok_ = false;
    }
}

bool OutputFile::commit() {
    if (file_.isOpen()) {
        if (temporaryPath_.empty() && !nameUnnamed()) {
            ok_ = false;
        }
        if (!file_.close()) {
            ok_ = false;
        }
    }
    if (ok_ && (placed_ || !temporaryPath_.empty()) && moveIntoPlace()) {
        if (!temporaryPath_.empty()) {
            platform::forgetTemporaryName(temporaryPath_);
            temporaryPath_.clear();
        }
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

// Names an unnamed table while it is still open: a table for a target that was missing takes
// the target's name where that is still free, which puts it in place; any other its temporary
// name, from which it replaces the target where it may. False when it could not be named; it is
// gone once closed.
bool OutputFile::nameUnnamed() {
    if (!ok_) {
        return false;
    }
    if (!replacing_) {
        if (file_.nameAs(targetPath_)) {
            placed_ = true;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return nameHidden();
}

bool OutputFile::nameHidden() {
    const std::optional<std::string> named = underHiddenName(
        targetPath_, [this](const std::string& path) { return file_.nameAs(path); });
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
    // Still without a name, the table is gone once closed; one of gigabytes (past the size that
    // is written behind) is let go without waiting for the system to free its blocks.
    if (temporaryPath_.empty() && !placed_ && written_ >= kWriteBehindFrom) {
        file_.abandon();
    } else {
        file_.close();
    }
    if (!temporaryPath_.empty()) {
        std::error_code ignored;
        fs::remove(platform::pathFromText(temporaryPath_), ignored);
        platform::forgetTemporaryName(temporaryPath_);
        temporaryPath_.clear();
    }
}

}  // namespace quenlix
