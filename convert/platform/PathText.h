#pragma once

#include <filesystem>
#include <string>

// The programs keep paths as 8-bit text: on POSIX the bytes of the name as they are, on Windows
// UTF-8, the code page the programs run with (their manifests ask for it), so that the C
// runtime's and the system's 8-bit calls can name every file. std::filesystem alone would take
// 8-bit text on Windows in the C runtime's own code page, which cannot: these two convert.
namespace quenlix::platform {

// Which separators a path uses: POSIX knows "/" only, Windows "\" and "/".
enum class PathStyle { Posix, Windows };

constexpr PathStyle nativePathStyle() {
#ifdef _WIN32
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

inline std::filesystem::path pathFromText(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

inline std::string textFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

}  // namespace quenlix::platform
