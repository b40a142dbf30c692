/*
 * Writes a scratch file by position, creates it nameless on Linux, and measures the room left in a
 * folder; the descriptor opened here passes to the ScratchFile, whose FileSource closes it.
 */
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/ScratchFile.h"

namespace quenlix::platform {

bool ScratchFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A larger offset would not fit the signed off_t in the cast below.
        if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t wrote = pwrite(file_.descriptor_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Reached only after a full write, so a failed one leaves size() unchanged; rewriting bytes 0
    // to 10 of 100 keeps 100.
    written_ = std::max(written_, offset + done);
    return true;
}

std::unique_ptr<ScratchBytes> createScratchFile(const std::string& folder) {
#if defined(__linux__) && defined(O_TMPFILE)
    // Without a name from the start, so nothing is left behind whatever ends the process.
    const int descriptor =
        open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::unique_ptr<ScratchBytes>(new ScratchFile(descriptor));
#else
    (void)folder;
    return nullptr;
#endif
}

std::optional<std::uint64_t> freeSpace(const std::string& folder) {
    struct statvfs status {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // Blocks open to unprivileged users, counted in f_frsize units: 1000 blocks of 4096 give
    // 4096000 bytes.
    return std::uint64_t{status.f_bavail} * status.f_frsize;
}

}  // namespace quenlix::platform
