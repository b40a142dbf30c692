#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/PathText.h"
#include "platform/ScratchFile.h"

namespace quenlix::platform {

bool ScratchFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file_.descriptor_));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // WriteFile counts in 32 bits; the offset goes in two halves, as in FileSource::read.
    constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD wrote = 0;
        const auto wanted = static_cast<DWORD>(std::min(bytes.size() - done, kLargestWrite));
        if (!WriteFile(handle, bytes.data() + done, wanted, &wrote, &where) || wrote == 0) {
            return false;
        }
        done += wrote;
    }
    written_ = std::max(written_, offset + done);
    return true;
}

namespace {

// A hidden name in `folder` that nothing has yet, most likely.
std::string scratchName(const std::string& folder) {
    std::random_device random;  // one per call: any thread may make a scratch
    const unsigned long long number = (std::uint64_t{random()} << 32) ^ random();
    char name[48];
    std::snprintf(name, sizeof name, ".quenlix-scratch-%016llx.tmp", number);
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    return folder + (last == '\\' || last == '/' ? "" : "\\") + name;
}

}  // namespace

std::unique_ptr<ScratchBytes> createScratchFile(const std::string& folder) {
    // Shared with nobody, and deleted by the system when its last handle closes, also when the
    // process is ended from outside.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string path = scratchName(folder);
        const HANDLE handle = CreateFileW(
            pathFromText(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return nullptr;
        }
        const int descriptor =
            _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            return nullptr;
        }
        return std::unique_ptr<ScratchBytes>(new ScratchFile(descriptor));
    }
    return nullptr;
}

std::optional<std::uint64_t> freeSpace(const std::string& folder) {
    ULARGE_INTEGER available{};
    const std::wstring path = pathFromText(folder.empty() ? "." : folder).wstring();
    if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

}  // namespace quenlix::platform
