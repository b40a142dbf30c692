#pragma once

#include <cstdio>
#include <string>

// What differs between the platforms in how a table reaches the disk. One implementation per
// platform (FileSystemPosix.cpp, FileSystemWindows.cpp); the build picks the one that applies.
namespace quenlix::platform {

// Creates a file that does not exist yet, for writing bytes (no newline translation); nullptr
// when the file exists already or cannot be created. errno tells which: EEXIST for the first.
std::FILE* createNewFile(const std::string& path);

// Moves a finished file over the target in one step, replacing a target that exists.
bool replaceFile(const std::string& from, const std::string& to);

}  // namespace quenlix::platform
