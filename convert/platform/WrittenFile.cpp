/*
 * Owns a stdio stream that one object holds at a time: a move leaves its source closed, and
 * writing to a closed file fails while closing it again succeeds.
 */
#include "platform/WrittenFile.h"

#include <utility>

namespace quenlix::platform {

WrittenFile::WrittenFile(std::FILE* stream) : stream_(stream) {
    if (stream_ != nullptr) {
        std::setvbuf(stream_, nullptr, _IONBF, 0);
    }
}

WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)) {}

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
    if (this != &other) {
        close();
        stream_ = std::exchange(other.stream_, nullptr);
    }
    return *this;
}

WrittenFile::~WrittenFile() {
    close();
}

bool WrittenFile::write(const char* data, std::size_t size) {
    return stream_ != nullptr && std::fwrite(data, 1, size, stream_) == size;
}

bool WrittenFile::close() {
    if (stream_ == nullptr) {
        return true;
    }
    // The member is emptied first because fclose ends the stream even when it fails.
    return std::fclose(std::exchange(stream_, nullptr)) == 0;
}

}  // namespace quenlix::platform
