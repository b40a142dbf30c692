#include "FileRead.h"

#include <limits>

#include "platform/FileSystem.h"

namespace quenlix {

using platform::seekPosition;
using platform::tellPosition;

namespace {

// The end of a stream that has no file behind it (one in memory, say), found by seeking there.
std::int64_t endBySeeking(std::FILE* file, std::int64_t here) {
    if (!seekPosition(file, 0, SEEK_END)) {
        return -1;
    }
    const std::int64_t end = tellPosition(file);
    seekPosition(file, here, SEEK_SET);
    return end;
}

}  // namespace

std::size_t bytesLeft(std::FILE* file) {
    const std::int64_t here = tellPosition(file);
    if (here < 0) {
        return 0;
    }
    // From the file system where it can tell: seeking to the end and back would throw away what
    // the stream has buffered, the rest of a small file.
    std::int64_t end = platform::fileLength(file);
    if (end < 0) {
        end = endBySeeking(file, here);
    }
    return end > here ? static_cast<std::size_t>(end - here) : 0;
}

std::uint64_t fileSize(std::FILE* file) {
    const std::int64_t here = tellPosition(file);
    if (here < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(here) + bytesLeft(file);
}

std::string readBytesAt(std::FILE* file, std::uint64_t offset, std::size_t size) {
    const std::int64_t here = tellPosition(file);
    if (here < 0 || offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        !seekPosition(file, static_cast<std::int64_t>(offset), SEEK_SET)) {
        return {};
    }
    std::string bytes(size, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, size, file);
    seekPosition(file, here, SEEK_SET);
    if (got != size) {
        return {};
    }
    return bytes;  // moved, where a conditional expression would copy a footer of megabytes
}

}  // namespace quenlix
