#include "entry/InputFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace quenlix {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool isRegularFile(const std::string& path) {
    return isRegularFile(platform::pathFromText(path));
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string fileNameOf(const std::string& path, const EntryNames& names) {
    // The folder part is a plain prefix of both paths, whatever separators it uses.
    return path.size() >= names.folder.size() ? path.substr(names.folder.size()) : path;
}

std::string caseVariantInFolder(const EntryNames& names, const std::string& wantedName) {
    const fs::path folder =
        names.folder.empty() ? fs::path(".") : platform::pathFromText(names.folder);
    std::vector<std::string> matches;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = platform::textFromPath(it->path().filename());
        if (equalIgnoringAsciiCase(name, wantedName) && isRegularFile(it->path())) {
            matches.push_back(name);
        }
    }
    if (matches.empty()) {
        return {};
    }
    return names.folder + *std::min_element(matches.begin(), matches.end());
}

}  // namespace

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string findInputFile(const std::string& entry, const EntryNames& names) {
    if (isRegularFile(names.inputPath)) {
        return names.inputPath;
    }
    const std::string wantedName = fileNameOf(names.inputPath, names);
    if (entry.size() >= names.folder.size() &&
        equalIgnoringAsciiCase(fileNameOf(entry, names), wantedName) && isRegularFile(entry)) {
        return entry;
    }
    return caseVariantInFolder(names, wantedName);
}

bool isRegularFileAt(const std::string& path) {
    return !path.empty() && isRegularFile(path);
}

std::optional<platform::FileSource> openInputFile(const std::string& path) {
    if (path.empty() || !isRegularFile(path)) {
        return std::nullopt;
    }
    // Looked at by path first, so that a folder or a device is not even opened; the open itself
    // refuses whatever has taken the file's place since, without waiting on it.
    return platform::openRegularFile(path);
}

std::unique_ptr<ByteSource> openInput(const std::string& path, std::span<std::uint8_t> buffer) {
    std::optional<platform::FileSource> file = openInputFile(path);
    if (!file) {
        return nullptr;
    }
    if (file->size() > buffer.size()) {
        return std::make_unique<platform::FileSource>(std::move(*file));
    }
    // Exactly the size the file had when opened, so that one read suffices; a file cut shorter
    // meanwhile gives what it still holds.
    const std::size_t got = file->read(0, buffer.first(static_cast<std::size_t>(file->size())));
    return std::make_unique<MemorySource>(buffer.first(got));
}

}  // namespace quenlix
