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

}  // namespace quenlix::platform
