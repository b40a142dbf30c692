#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "ConsoleText.h"

namespace quenlix {

namespace {

// The console behind the stream, or nothing for a pipe, a file or no stream at all.
HANDLE consoleOf(std::FILE* stream) {
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    if (handle == -1) {
        return nullptr;
    }
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0
               ? reinterpret_cast<HANDLE>(handle)
               : nullptr;
}

std::wstring wideFromUtf8(std::string_view text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

void writeText(std::FILE* stream, std::string_view text) {
    const HANDLE console = consoleOf(stream);
    if (console == nullptr || text.size() > INT_MAX) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // What the stream holds goes out before, so that the order stays.
    std::fflush(stream);
    const std::wstring wide = wideFromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace quenlix
