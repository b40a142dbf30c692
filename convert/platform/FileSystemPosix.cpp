#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "FileSystem.h"

namespace quenlix::platform {

std::FILE* createNewFile(const std::string& path) {
    // "x": fail rather than reuse a file that already exists.
    return std::fopen(path.c_str(), "wbx");
}

bool replaceFile(const std::string& from, const std::string& to) {
    // rename() replaces the target atomically.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::int64_t tellPosition(std::FILE* file) {
    return ftello(file);
}

bool seekPosition(std::FILE* file, std::int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t fileLength(std::FILE* file) {
    struct stat status {};
    const int descriptor = fileno(file);
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace quenlix::platform
